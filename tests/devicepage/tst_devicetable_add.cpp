// The device table's two add buttons: manual add through the common dialog's add page, search and add
// through the devices-found dialog; both make the table follow the managed list.
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/onlinedevdlg.h"

#include "devicetablefixture.h"
#include "dialogtest.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

using namespace devtable;

namespace {

// Clicks button, whose slot runs a dialog with exec(); answer() drives that dialog meanwhile.
void clickIntoModal(QToolButton *button, const std::function<void(QWidget *modal)> &answer)
{
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        answered = true;
        answer(modal);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(answered);
}

} // namespace

class TestDeviceTableAdd : public QObject
{
    Q_OBJECT
    InstallRoot root;
    FakeSwitch fakes[3];
    std::shared_ptr<CDeviceManage> m;
    std::unique_ptr<CDeviceTable> page;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        zarnInitResources();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        for (int n = 1; n <= 2; ++n) {
            resetFake(fakes[n], n);
            QVERIFY2(fakes[n].start(ipOf(n), 80), "cannot listen on 127.0.0.N:80 (needs a network namespace)");
        }
        m = CDeviceManage::getInstance();
        QVERIFY(CLocalConfig::getInstance());
        page.reset(new CDeviceTable);
        page->resize(1400, 600);
        page->show();
        page->updateTable();
    }
    void cleanupTestCase()
    {
        page.reset();
        m->shutdown();
        m.reset();
        for (int n = 1; n <= 2; ++n)
            fakes[n].stop();
    }

    void manualAdd()
    {
        clickIntoModal(page->findChild<QToolButton *>("create_btn"), [](QWidget *modal) {
            auto *dlg = qobject_cast<CCommonDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->kind(), 3);
            QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("添加"));
            dialogtest::edit(dlg, "m_edit1")->setText("core-11");
            dialogtest::edit(dlg, "m_edit2")->setText(QString::fromStdString(ipOf(1)));
            dialogtest::edit(dlg, "m_edit6")->setText("admin");
            dialogtest::edit(dlg, "m_edit7")->setText("admin");
            dialogtest::clickOk(dlg);
        });
        // The add's signal reloaded the table: the new switch is a row, online.
        const int row = page->rowOfIp(QString::fromStdString(ipOf(1)));
        QVERIFY(row >= 0);
        QCOMPARE(cellText(*page, row, 1), QString("core-11"));
    }

    // The dialog shows what is known at once; closing it reloads the table.
    void searchAndAdd()
    {
        DISCOVERED_DEVICE_S found("02:00:00:00:00:99", "10.9.9.9", "SN99", "ZS-1008G");
        found.name = "far-99";
        m->newDeviceFound(found);
        clickIntoModal(page->findChild<QToolButton *>("add_btn"), [this](QWidget *modal) {
            auto *dlg = qobject_cast<COnlinedevDlg *>(modal);
            QVERIFY(dlg);
            QCOMPARE(dlg->table()->rowCount(), 1);
            QCOMPARE(dlg->table()->item(0, 1)->text(), QString("10.9.9.9"));
            // Meanwhile another switch joins the managed list.
            ADDED_DEVICE_S d = addRequest(2, "sw-2");
            QCOMPARE(m->addDevice(d), 0);
            QTest::mouseClick(dlg->findChild<QToolButton *>("close_btn"), Qt::LeftButton);
        });
        QVERIFY(page->rowOfIp(QString::fromStdString(ipOf(2))) >= 0);
    }
};

QTEST_MAIN(TestDeviceTableAdd)
#include "tst_devicetable_add.moc"
