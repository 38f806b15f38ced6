// The drop-down lists of the configuration window's sub-dialogs open at their boxes after the language
// was switched while the client runs, as the operator opens them: each dialog from its page's button,
// each shown list (combo boxes and multi-select boxes) clicked where its box is drawn. On the virtual X
// server, and once more under a window manager (openbox), whose frames move the dialogs.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "support/readability.h"
#include "swconfig/configtable.h"
#include "swconfig/subconfdlg.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QComboBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

// How a page opens its dialog: a form button, or a row's edit button.
struct Opener
{
    int page;
    const char *button;      // a form button's object name, or null
    const char *table;       // else the table whose row `row` holds "edit_btn" in `column`
    int row;
    int column;
    const char *name;
};

const Opener kOpeners[] = {
    {PAGE_PORTCONF, nullptr, "m_portConfTable", 0, 7, "port"},
    {PAGE_MIRROR, "mirror_add_btn", nullptr, 0, 0, "mirror"},
    {PAGE_PORTVLAN, nullptr, "m_portVlanTable", 0, 5, "port VLAN, access"},
    {PAGE_PORTVLAN, nullptr, "m_portVlanTable", 1, 5, "port VLAN, trunk"},
    {PAGE_TRUNK, "trunk_add_btn", nullptr, 0, 0, "aggregation"},
};

// Where the X server shows a window's top left, whatever Qt believes (a window manager may have placed
// it elsewhere than Qt asked); Qt's belief where the server cannot be asked (offscreen).
QPoint shownAt(const QWidget *window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(5000))
        return window->mapToGlobal(QPoint(0, 0));
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)"));
    const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s*(-?\\d+)"));
    const QRegularExpressionMatch mx = x.match(out);
    const QRegularExpressionMatch my = y.match(out);
    if (!mx.hasMatch() || !my.hasMatch())
        return window->mapToGlobal(QPoint(0, 0));
    return QPoint(mx.captured(1).toInt(), my.captured(1).toInt());
}

// A widget's rectangle on the screen as the operator sees it.
QRect globalRect(const QWidget *w)
{
    const QWidget *window = w->window();
    return QRect(shownAt(window) + w->mapTo(window, QPoint(0, 0)), w->size());
}

// The widget an operator's click at the middle of `box` lands on (a multi-select box draws its text in
// a label of its own).
QWidget *clickTarget(QWidget *box, QPoint *at)
{
    const QPoint centre = box->rect().center();
    QWidget *target = box->childAt(centre);
    if (!target)
        target = box;
    *at = target->mapFrom(box, centre);
    return target;
}

} // namespace

class TestConfigPopups : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    // Clicks each shown box of `sub` as the operator does; a fault for each list that does not open or
    // does not touch its box.
    static QStringList openEachList(CSubConfDlg *sub, const QString &dialog)
    {
        QStringList faults;
        int n = 0;
        for (QComboBox *box : sub->findChildren<QComboBox *>()) {
            if (!box->isVisible())
                continue;
            const QString name = QStringLiteral("%1 list %2 (%3)").arg(dialog).arg(++n).arg(box->objectName());
            QPoint at;
            QWidget *target = clickTarget(box, &at);
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
            QWidget *popup = box->view()->window();
            if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 3000)) {
                faults << name + QStringLiteral(": did not open at the first click");
                continue;
            }
            QTest::qWait(50);
            const QRect boxAt = globalRect(box);
            const QRect listAt = globalRect(popup);
            // Touching: opened below or above the box, or over it, never apart from it.
            if (!listAt.adjusted(-2, -2, 2, 2).intersects(boxAt))
                faults << name + QStringLiteral(": opened at (%1,%2) %3x%4, its box at (%5,%6) %7x%8")
                                     .arg(listAt.x()).arg(listAt.y()).arg(listAt.width()).arg(listAt.height())
                                     .arg(boxAt.x()).arg(boxAt.y()).arg(boxAt.width()).arg(boxAt.height());
            // The multi-select list stays open while the cursor is near its box: closed as the base does.
            box->QComboBox::hidePopup();
            if (!QTest::qWaitFor([popup] { return !popup->isVisible(); }, 3000))
                faults << name + QStringLiteral(": did not close");
        }
        if (n == 0)
            faults << dialog + QStringLiteral(": no list shown");
        return faults;
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
        // Any screen the run gives (a small one too): nothing here is read for contrast.
        const QString why2 = readability::prepare(QGuiApplication::primaryScreen()->size());
        QVERIFY2(why2.isEmpty(), qPrintable(why2));
    }
    void init()
    {
        QVERIFY(f.reset());
        f.fake.editState([](FakeSwitchState &s) {
            s.vlans = {{1}, {10}, {20}};
            s.ports[1].vlanType = 2;
            s.ports[1].permitVlan = {1, 10};
        });
    }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    // Started in one language, switched to the other with the window open, as the main window's
    // language menu does.
    void listsOpenAtTheirBoxes_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("en, then zh") << "en" << "zh";
        QTest::newRow("zh, then en") << "zh" << "en";
    }
    void listsOpenAtTheirBoxes()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QStringList faults;
        readability::useLanguage(first);
        QPointer<CConfigDlg> dlg = f.open();
        QVERIFY(dlg);
        faults << openEachDialog(dlg, first);
        // Switched with the window open, and the window opened again afterwards.
        readability::useLanguage(then);
        QApplication::processEvents();
        faults << openEachDialog(dlg, then);
        dlg->close();
        QTRY_VERIFY(!dlg || !dlg->isVisible());
        QPointer<CConfigDlg> again = f.open();
        QVERIFY(again);
        faults << openEachDialog(again, then + QStringLiteral(", opened again"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // While a sub-dialog's change is sent, its spinner stands over that dialog, not elsewhere on the
    // screen.
    void spinnerOverTheWaitingDialog()
    {
        QPointer<CConfigDlg> dlg = f.openPage(PAGE_PORTVLAN);
        QVERIFY(dlg);
        auto *table = dlg->findChild<QTableWidget *>(QStringLiteral("m_portVlanTable"));
        QVERIFY(table);
        QToolButton *edit = cellChild<QToolButton>(table, 0, 5, QStringLiteral("edit_btn"));
        QRect dialogAt;
        QRect spinnerAt;
        ConfigDlgFixture::inSubDialog<CSubConfDlg>(edit, [&](CSubConfDlg *sub) {
            QVERIFY(QTest::qWaitForWindowExposed(sub));
            auto *access = sub->findChild<QComboBox *>(QStringLiteral("accessvlan_combo"));
            QVERIFY(access);
            access->setCurrentIndex(access->findText(QStringLiteral("20")));
            f.fake.script("Vlan/PortVlanInfo", FakeReply::delayed(std::chrono::milliseconds(1500)));
            QTest::mouseClick(sub->findChild<QToolButton *>(QStringLiteral("ok_btn")), Qt::LeftButton);
            CWaiting *overlay = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                overlay = sub->findChild<CWaiting *>();
                return overlay && overlay->isVisible();
            }, 3000));
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
            QTest::qWait(100);
            dialogAt = globalRect(sub);
            spinnerAt = globalRect(overlay->m_label);
            QVERIFY(ConfigDlgFixture::waitIdle());
        });
        QVERIFY2(qAbs(spinnerAt.center().x() - dialogAt.center().x()) <= 2
                     && qAbs(spinnerAt.center().y() - dialogAt.center().y()) <= 2,
                 qPrintable(QStringLiteral("the spinner at (%1,%2), the dialog at (%3,%4) %5x%6")
                                .arg(spinnerAt.x()).arg(spinnerAt.y()).arg(dialogAt.x()).arg(dialogAt.y())
                                .arg(dialogAt.width()).arg(dialogAt.height())));
    }

private:
    // Opens each dialog from its page and each of its lists.
    QStringList openEachDialog(CConfigDlg *dlg, const QString &when)
    {
        QStringList faults;
        for (const Opener &o : kOpeners) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, o.page));
            if (dlg->form()->stackedWidget->currentIndex() != o.page) {
                faults << when + QStringLiteral(": page %1 not shown").arg(o.page);
                continue;
            }
            QAbstractButton *button = nullptr;
            if (o.button) {
                button = dlg->findChild<QToolButton *>(QLatin1String(o.button));
            } else if (auto *table = dlg->findChild<QTableWidget *>(QLatin1String(o.table))) {
                button = cellChild<QToolButton>(table, o.row, o.column, QStringLiteral("edit_btn"));
            }
            if (!button) {
                faults << when + QStringLiteral(": no opener for ") + QLatin1String(o.name);
                continue;
            }
            ConfigDlgFixture::inSubDialog<CSubConfDlg>(button, [&](CSubConfDlg *sub) {
                QVERIFY(QTest::qWaitForWindowExposed(sub));
                faults << openEachList(sub, when + QStringLiteral(", ") + QLatin1String(o.name));
            });
        }
        return faults;
    }
};

QTEST_MAIN(TestConfigPopups)
#include "tst_configpopups.moc"
