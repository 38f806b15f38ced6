// The spare widget classes: the side panel's buttons and collapse, the tab tear-off's way back,
// the cancellable loading dialog and the XML reply reader.
#include "common/httpclient.h"
#include "common/loadingdialog.h"
#include "common/lockerbutton.h"
#include "common/lockerwidget.h"
#include "common/zarnpopuppage.h"
#include "common/zarntabbar.h"
#include "common/zarntabwidget.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

// Called once in initTestCase, before the first widget of any test is built.
void zarnInitResources();

class TestSpareWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { zarnInitResources(); }

    // Clicking a held button twice shows and then hides its page, with the button's flag
    // following; page B stays hidden throughout, so a click touches only the page added with that
    // button.
    void lockerButtonsTogglePages()
    {
        LockerWidget panel;
        auto *pageA = new QWidget;
        auto *pageB = new QWidget;
        LockerButton *a = panel.addLocker(QStringLiteral("A"), pageA);
        panel.addLocker(QStringLiteral("B"), pageB);
        panel.show();

        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(a->flag());
        QVERIFY(pageA->isVisible());
        QVERIFY(!pageB->isVisible());
        QTest::mouseClick(a, Qt::LeftButton);
        QVERIFY(!a->flag());
        QVERIFY(!pageA->isVisible());

        // A button the panel does not hold changes nothing.
        LockerButton stranger(QStringLiteral("X"));
        // The stranger's clicked signal goes to the same slot the panel's own buttons use, so the
        // checks below show that the slot ignores a sender the panel never added.
        connect(&stranger, &QPushButton::clicked, &panel, &LockerWidget::slot_btn);
        QTest::mouseClick(&stranger, Qt::LeftButton);
        QVERIFY(!stranger.flag());
        QVERIFY(!pageA->isVisible() && !pageB->isVisible());
    }

    // Collapsing clears each button's flag and text and hides the open page at once, while the
    // width shrinks from 150 to 50 over time, hence the polling waits; expanding brings fixLength
    // back to 150 the same way.
    void lockerPanelCollapsesAndExpands()
    {
        LockerWidget panel(QStringLiteral("title"));
        auto *page = new QWidget;
        LockerButton *button = panel.addLocker(QStringLiteral("A"), page);
        panel.show();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(page->isVisible());

        // Set through the property system rather than a setter; the width is expected to follow at
        // once.
        panel.setProperty("fixLength", 150);
        QCOMPARE(panel.width(), 150);
        panel.openControlClicked();
        QVERIFY(!panel.isExpanded());
        QVERIFY(!button->flag());
        QVERIFY(button->textLabel()->text().isEmpty());
        QVERIFY(!page->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(panel.width(), 50, 30000);

        panel.openControlClicked();
        QVERIFY(panel.isExpanded());
        QTRY_COMPARE_WITH_TIMEOUT(panel.fixLength(), 150, 30000);
        QCOMPARE(panel.width(), 150);
    }

    // Tearing off tab 1 moves its page into a popup titled with the tab text, leaving two tabs; a
    // drop below the bar at (200, 250) leaves it torn off, while a drop over the bar's centre puts
    // it back at index 1, makes it current and drops the popup.
    void tornOffPageGoesBackOnlyOverTheTabs()
    {
        CZarnTabWidget tabs;
        auto *first = new QWidget;
        auto *second = new QWidget;
        auto *third = new QWidget;
        tabs.addTab(first, QStringLiteral("one"));
        tabs.addTab(second, QStringLiteral("two"));
        tabs.addTab(third, QStringLiteral("three"));
        tabs.resize(400, 300);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));

        // Emitted by hand, in place of a drag starting on the tab bar.
        emit tabs.zarnTabBar()->signalStartDragTab(1);
        QPointer<CZarnPopupPage> popup = tabs.popupPage();
        QVERIFY(popup);
        QCOMPARE(popup->page(), second);
        QCOMPARE(popup->windowTitle(), QStringLiteral("two"));
        QCOMPARE(tabs.count(), 2);

        tabs.addTabPage(tabs.mapToGlobal(QPoint(200, 250)));
        QCOMPARE(tabs.count(), 2);
        QVERIFY(popup->isVisible());

        const QRect bar = tabs.tabBar()->rect();
        tabs.addTabPage(tabs.tabBar()->mapToGlobal(bar.center()));
        QCOMPARE(tabs.count(), 3);
        QCOMPARE(tabs.widget(1), second);
        QCOMPARE(tabs.tabText(1), QStringLiteral("two"));
        QCOMPARE(tabs.currentIndex(), 1);
        QVERIFY(tabs.popupPage() == nullptr);
        // The QPointer goes null only once the popup's deletion has run, hence the polling check
        // rather than a plain one.
        QTRY_VERIFY(popup.isNull());
    }

    // With the single tab torn off the widget holds no tabs at all; closing the popup is the only
    // step that brings the page back.
    void closingThePopupPutsThePageBack()
    {
        CZarnTabWidget tabs;
        auto *only = new QWidget;
        tabs.addTab(only, QStringLiteral("only"));
        tabs.show();
        emit tabs.zarnTabBar()->signalStartDragTab(0);
        QVERIFY(tabs.popupPage());
        QCOMPARE(tabs.count(), 0);
        tabs.popupPage()->close();
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.widget(0), only);
    }

    // The cancel handler emits cancelWaiting once and ends the dialog with result -1, which also
    // emits finished and hides it.
    void loadingDialogCancel()
    {
        LoadingDialog dialog;
        QSignalSpy cancelled(&dialog, &LoadingDialog::cancelWaiting);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        dialog.cancelBtnClicked();
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), -1);
        QVERIFY(!dialog.isVisible());
    }

    // A data URL delivers its XML body, which the reader passes on unchanged; a missing file ends
    // in an error, for which the reader emits nothing.
    void replyReachesReader_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("emitted");
        QTest::newRow("reply") << QUrl(QStringLiteral("data:text/xml,%3Cr%3E%3Cua%3E1.2%3C/ua%3E%3C/r%3E"))
                               << QByteArray("<r><ua>1.2</ua></r>");
        QTest::newRow("error") << QUrl(QStringLiteral("file:///nonexistent/zarn-reply.xml")) << QByteArray();
    }
    void replyReachesReader()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, emitted);
        QNetworkAccessManager manager;
        HttpClient client;
        // The client is connected before the spy below, so on the same thread its slot runs first
        // and any emitted reply is already in received when the spy's wait returns.
        connect(&manager, &QNetworkAccessManager::finished, &client, &HttpClient::onReplyFinished);
        QList<QByteArray> received;
        connect(&client, &HttpClient::recvReply, this, [&received](QByteArray &data) { received << data; });
        QSignalSpy done(&manager, &QNetworkAccessManager::finished);
        QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(url));
        QVERIFY(done.wait(30000));
        if (emitted.isEmpty())
            QVERIFY(received.isEmpty());
        else
            QCOMPARE(received, QList<QByteArray>{emitted});
        QTRY_VERIFY(reply.isNull()); // deleted later in both cases
    }
};

// QTEST_MAIN builds the application object the widgets need and runs each private slot in
// declaration order.
QTEST_MAIN(TestSpareWidgets)
#include "tst_sparewidgets.moc"
