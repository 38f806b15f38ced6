// The device page after a start over a localconf.ini that holds refusals: the switches saved as refused
// (their password changed elsewhere) or as having locked this computer out get nothing from the start,
// the passes, the row's refresh or a configuration window's page click; each is told by its own code. An
// entry of an older file, without the mark, logs in as before.
#include "core/resultcode.h"
#include "devicepage/devicetable.h"

#include "swconfig/configdlgfixture.h"
#include "support/switchrig.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int kRefused = 31;  // saved as refused (60093); the switch's password is other999
constexpr int kLocked = 32;   // saved as having locked this computer out (60094)
constexpr int kOlder = 33;    // an older file's entry, without the key

QString qip(int n)
{
    return QString::fromStdString(SwitchRig::ip(n));
}

QByteArray entry(int index, int n, const char *password, const char *mark)
{
    const QByteArray i = QByteArray::number(index);
    return i + "\\user=admin\n" + i + "\\passwd=" + QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex()
        + "\n" + i + "\\IP=" + SwitchRig::ip(n).c_str() + "\n" + i + "\\MAC=" + SwitchRig::mac(n).c_str() + "\n" + mark;
}

} // namespace

class TestRefusalKept : public QObject
{
    Q_OBJECT
    SwitchRig m_rig;
    std::unique_ptr<CDeviceTable> m_page;

    static ADDED_DEVICE_S record(int n)
    {
        ADDED_DEVICE_S d;
        d.auth.loginState = -1;
        CDeviceManage::getInstance()->findAddedDevice(SwitchRig::ip(n), &d);
        return d;
    }
    QWidget *cell(int n, int column)
    {
        return m_page->table()->cellWidget(m_page->rowOfIp(qip(n)), column);
    }
    static QString expectedText(int n)
    {
        return n == kLocked ? qip(n) + " 已锁定本机的登录。锁定解除后才能登录。现在登录吗？"
                            : qip(n) + " 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？";
    }

private Q_SLOTS:
    void initTestCase()
    {
        zarnInitResources();
        QFile file(m_rig.root() + "/localconf.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[SwList]\n" + entry(1, kRefused, "admin123", "1\\refused=60093\n")
                   + entry(2, kLocked, "admin", "2\\refused=60094\n") + entry(3, kOlder, "admin", "") + "size=3\n");
        file.close();
        QVERIFY(m_rig.setUp());
        for (int n : {kRefused, kLocked, kOlder})
            m_rig.startSwitch(n);
        m_rig.fake(kRefused).setPassword("other999");
        CDeviceManage::getInstance()->init();
        QTRY_VERIFY_WITH_TIMEOUT(CDeviceManage::getInstance()->isInitDone(), 60000);
        m_page.reset(new CDeviceTable);
        m_page->resize(1400, 600);
        m_page->show();
        QCOMPARE(m_page->updateTable(), 0);
    }
    void cleanupTestCase() { m_page.reset(); }

    // The start-up pass and two status passes: the marked switches hear nothing and stay marked with
    // their codes; the older entry logs in as before.
    void startSendsNothingToARefusedSwitch()
    {
        CDeviceManage::getInstance()->deviceStatusAging();
        CDeviceManage::getInstance()->deviceStatusAging();
        QCOMPARE(m_rig.fake(kRefused).requests().size(), size_t(0));
        QCOMPARE(m_rig.fake(kLocked).requests().size(), size_t(0));
        QCOMPARE(record(kRefused).auth.loginState, 2);
        QCOMPARE(record(kRefused).auth.refusal, int(RC_WRONG_PASSWORD));
        QCOMPARE(record(kLocked).auth.loginState, 2);
        QCOMPARE(record(kLocked).auth.refusal, int(RC_LOCKED));
        QTRY_COMPARE_WITH_TIMEOUT(record(kOlder).auth.loginState, 1, 20000);
        QVERIFY(!m_rig.fake(kOlder).requestsTo("System/Login").empty());
    }

    // The row's refresh asks before it offers the login, with the text of the saved code (after a restart
    // the refused pair is the saved one); a lock-out too offers the login, in its own words. Either way it
    // sends nothing and, declined, the row stays offline.
    void rowRefreshAsksFirst_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << kRefused << expectedText(kRefused);
        QTest::newRow("locked out") << kLocked << expectedText(kLocked);
    }
    void rowRefreshAsksFirst()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        m_rig.fake(n).clearRequests();
        m_page->updateTable();
        MsgBoxAnswerer boxes(QDialog::Rejected);
        QWidget *ops = cell(n, 7);
        QVERIFY(ops);
        QToolButton *refresh = ops->findChild<QToolButton *>("flushBtn");
        QVERIFY(refresh && refresh->isEnabled());
        refresh->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->findChild<QDialog *>(), 20000);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        QCOMPARE(m_rig.fake(n).requests().size(), size_t(0));
        QCOMPARE(cell(n, 6)->findChild<QLabel *>("online_lbl")->text(), QString("离线"));
        QCOMPARE(record(n).auth.loginState, 2);
    }

    // A configuration window's page click sends nothing: the refusal is asked about with the saved code's
    // text and the window closes when the login is declined.
    void pageClickSendsNothing_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("refused") << kRefused;
        QTest::newRow("locked out") << kLocked;
    }
    void pageClickSendsNothing()
    {
        QFETCH(int, n);
        m_rig.fake(n).clearRequests();
        MsgBoxAnswerer boxes(QDialog::Rejected);
        QPointer<CConfigDlg> dlg = CConfigDlg::openConfigDlg(qip(n), nullptr);
        QVERIFY(ConfigDlgFixture::waitIdle());
        if (dlg) {
            ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
            QVERIFY(ConfigDlgFixture::waitIdle());
        }
        QCOMPARE(m_rig.fake(n).requests().size(), size_t(0));
        QVERIFY(!boxes.boxes().isEmpty());
        for (const MsgBoxAnswerer::Box &box : boxes.boxes())
            QCOMPARE(box.text, expectedText(n));
        QCOMPARE(record(n).auth.loginState, 2);
        delete dlg.data();
    }
};

QTEST_MAIN(TestRefusalKept)
#include "tst_refusalkept.moc"
