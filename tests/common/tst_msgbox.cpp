// The message box: pictures and buttons by type, what exec() returns, long texts and the test seam.
#include "common/msgbox.h"
#include "support/msgboxanswerer.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

void zarnInitResources();

namespace {

// What a run of the box returns when the key pressed left it open.
constexpr int kStaysOpen = 42;

QToolButton *button(CMsgBox &box, const char *name)
{
    return box.findChild<QToolButton *>(QString::fromLatin1(name));
}

QLabel *label(CMsgBox &box, const char *name)
{
    return box.findChild<QLabel *>(QString::fromLatin1(name));
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typesAndAnswers_data();
    void typesAndAnswers();
    void longTextGrowsTheBox();
    void markupIsShownAsText();
    void titledByItsTitleStrip();
    void interceptorAnswersWithoutShowing();
};

void TestMsgBox::initTestCase()
{
    zarnInitResources();
}

void TestMsgBox::typesAndAnswers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("okShown");
    QTest::addColumn<bool>("cancelShown");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("onReturn"); // what Return and keypad Enter answer; kStaysOpen when they do nothing

    const QString warning = QStringLiteral(":/res/images/warning.png");
    const QString logo = QStringLiteral(":/res/images/logo.png");
    // A notice takes Return as its OK; a question (many of them destructive) is never answered by it.
    for (int type : {0, 1}) {
        const QByteArray t = QByteArray::number(type);
        QTest::newRow("type " + t + " ok") << type << warning << true << true << "ok_btn" << 1 << kStaysOpen;
        QTest::newRow("type " + t + " cancel") << type << warning << true << true << "cancle_btn" << 0 << kStaysOpen;
        QTest::newRow("type " + t + " close") << type << warning << true << true << "close_btn" << 0 << kStaysOpen;
    }
    QTest::newRow("type 2 ok") << 2 << warning << true << false << "ok_btn" << 1 << 1;
    QTest::newRow("type 2 close") << 2 << warning << true << false << "close_btn" << 0 << 1;
    QTest::newRow("type 3 close") << 3 << logo << false << false << "close_btn" << 0 << kStaysOpen;
    QTest::newRow("unknown type ok") << 7 << QString() << true << true << "ok_btn" << 1 << kStaysOpen;
    QTest::newRow("unknown type cancel") << -1 << QString() << true << true << "cancle_btn" << 0 << kStaysOpen;
}

void TestMsgBox::typesAndAnswers()
{
    QFETCH(int, type);
    QFETCH(QString, picture);
    QFETCH(bool, okShown);
    QFETCH(bool, cancelShown);
    QFETCH(QString, press);
    QFETCH(int, result);
    QFETCH(int, onReturn);

    CMsgBox box(type, QStringLiteral("标题 title"), QStringLiteral("message"));
    QCOMPARE(label(box, "title_lbl")->text(), QStringLiteral("标题 title"));
    QCOMPARE(label(box, "msg_lbl")->text(), QStringLiteral("message"));

    QLabel *img = label(box, "img_lbl");
    if (picture.isEmpty()) {
        QVERIFY(img->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(img->text(), QStringLiteral("提示"));
    } else {
        const QPixmap shown = img->pixmap(Qt::ReturnByValue);
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.toImage(), QPixmap(picture).toImage());
    }

    bool okVisible = false;
    bool cancelVisible = false;
    int pressed = 0;
    // Runs inside exec(): the box is up, so visibility is what the operator sees.
    QTimer::singleShot(0, &box, [&] {
        okVisible = button(box, "ok_btn")->isVisible();
        cancelVisible = button(box, "cancle_btn")->isVisible();
        QToolButton *target = button(box, press.toLatin1().constData());
        if (target->isVisible()) {
            QTest::mouseClick(target, Qt::LeftButton);
            pressed = 1;
        }
    });
    // Never hang the run when the button could not be pressed.
    QTimer::singleShot(20000, &box, [&] { box.done(-1); });

    QCOMPARE(box.exec(), result);
    QCOMPARE(pressed, 1);
    QCOMPARE(okVisible, okShown);
    QCOMPARE(cancelVisible, cancelShown);
    QVERIFY(button(box, "close_btn")->isVisibleTo(&box));

    // Return and keypad Enter, each in a run of its own, sent where the operator's key goes.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &key : keys) {
        QTimer::singleShot(0, &box, [&] {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && box.isAncestorOf(focus) ? focus : static_cast<QWidget *>(&box), key.first,
                            key.second);
            if (box.isVisible())
                box.done(kStaysOpen);
        });
        QCOMPARE(box.exec(), onReturn);
    }
}

void TestMsgBox::longTextGrowsTheBox()
{
    CMsgBox shortBox(2, QStringLiteral("t"), QStringLiteral("短"));
    QCOMPARE(shortBox.size(), QSize(500, 253));

    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("设备已离线，请检查网络后重试。The device went offline, check the network. ");
    CMsgBox box(2, QStringLiteral("t"), text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.width(), 500);
    QVERIFY2(box.height() > 253, qPrintable(QString::number(box.height())));
    QVERIFY(box.height() <= 1200);
    QLabel *msg = label(box, "msg_lbl");
    QVERIFY(msg->wordWrap());
    QVERIFY(msg->width() < 500);
    // The wrapped text fits the label it was given.
    QVERIFY2(msg->heightForWidth(msg->width()) <= msg->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(msg->heightForWidth(msg->width())).arg(msg->height())));

    CMsgBox huge(2, QStringLiteral("t"), text.repeated(20));
    QCOMPARE(huge.height(), 1200);

    // Narrowed after it was built, as callers do: the text still fits when it shows.
    CMsgBox narrowed(2, QStringLiteral("t"), text);
    narrowed.setFixedWidth(400);
    narrowed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrowed));
    QLabel *narrowMsg = label(narrowed, "msg_lbl");
    QVERIFY2(narrowMsg->heightForWidth(narrowMsg->width()) <= narrowMsg->height(),
             qPrintable(QStringLiteral("%1 > %2").arg(narrowMsg->heightForWidth(narrowMsg->width())).arg(narrowMsg->height())));
}

void TestMsgBox::markupIsShownAsText()
{
    // A switch or a file can send anything: markup must show as the characters it is.
    const QString hostile = QStringLiteral("<b>bold</b><img src=\"/etc/x.png\"><a href=\"http://x\">x</a>");
    CMsgBox box(2, hostile, hostile);
    for (const char *name : {"title_lbl", "msg_lbl"}) {
        QLabel *l = label(box, name);
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(l->text(), hostile);
    }
}

// The window's title, which a task list shows, is the box's own title, as it stands: not the form's
// "Dialog", and a "[*]" in it is text, not Qt's mark of unsaved changes.
void TestMsgBox::titledByItsTitleStrip()
{
    CMsgBox box(2, QStringLiteral("sw[*]1"), QStringLiteral("text"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.windowHandle());
    QCOMPARE(box.windowHandle()->title(), QStringLiteral("sw[*]1"));
}

void TestMsgBox::interceptorAnswersWithoutShowing()
{
    {
        MsgBoxAnswerer outer(0);
        {
            MsgBoxAnswerer inner(1);
            CMsgBox box(1, QStringLiteral("提示"), QStringLiteral("ok?"));
            QCOMPARE(box.exec(), 1);
            QVERIFY(!box.isVisible());
            QCOMPARE(box.result(), 1);
            QCOMPARE(inner.boxes().size(), 1);
            QCOMPARE(inner.boxes().at(0).type, 1);
            QCOMPARE(inner.boxes().at(0).title, QStringLiteral("提示"));
            QCOMPARE(inner.boxes().at(0).text, QStringLiteral("ok?"));
        }
        CMsgBox box(0, QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(box.exec(), 0);
        QCOMPARE(outer.boxes().size(), 1);
    }
    // With no answerer left, exec() runs the box for real again.
    CMsgBox box(2, QStringLiteral("a"), QStringLiteral("b"));
    QTimer::singleShot(0, &box, [&] { QTest::mouseClick(button(box, "ok_btn"), Qt::LeftButton); });
    QTimer::singleShot(20000, &box, [&] { box.done(-1); });
    QCOMPARE(box.exec(), 1);
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
