// The failure toast as an operator reads it, in Chinese and in English, on the virtual X server with
// the start-up fonts. It leaves failuretoast-zh.png and failuretoast-en.png.
#include "common/failuretoast.h"

#include "support/readability.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QtTest>

void zarnInitResources();

namespace {
// Holds the toast's own end (it deletes itself 1.5 s after it shows) off while the check reads it.
class KeepAlive : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::DeferredDelete; }
};
} // namespace

class TestReadableToast : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QVERIFY_READY_TO_READ();
    }

    void toast_data() { readability::addLanguageRows(); }
    void toast()
    {
        readability::useLanguage();
        // Every caller shows the usual text.
        KeepAlive keep;
        QPointer<QWidget> shown = showFailureToast(nullptr);
        shown->installEventFilter(&keep);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QVERIFY_READABLE(shown.data(), "failuretoast");
        delete shown.data();
    }
};

QTEST_MAIN(TestReadableToast)
#include "tst_readable_toast.moc"
