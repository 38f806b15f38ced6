// The sub-dialog frame, as one table over the sub-dialog classes: size, window flags, Cancel and the
// close button sending nothing, and the dialog's login record handed back inside exec. Also the frame's
// refusal of port names the port map does not hold.
#include "configdlgfixture.h"
#include "swconfig/poeconfdlg.h"
#include "swconfig/portconfdlg.h"
#include "swconfig/mirrorconfdlg.h"
#include "swconfig/portvlanconfdlg.h"
#include "swconfig/vlanconfdlg.h"
#include "swconfig/trunkconfdlg.h"
#include "swconfig/carconfdlg.h"
#include "swconfig/stormconfdlg.h"

#include "swconfig/subconfdlg.h"
#include "swconfig/userconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QLineEdit>
#include <QToolButton>

#include <functional>

Q_DECLARE_METATYPE(std::function<CSubConfDlg *(const QString &)>)

namespace {

// The frame alone, with an apply step that records that it ran.
class CProbeConfDlg : public CSubConfDlg
{
public:
    using CSubConfDlg::CSubConfDlg;
    using CSubConfDlg::portsOfNames;
    int applied = 0;

protected:
    void apply() override { ++applied; }
};

} // namespace

class TestSubConfDlg : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }

    // One row per sub-dialog class: how to make it, its height, whether it stays on top.
    void frame_data()
    {
        using Make = std::function<CSubConfDlg *(const QString &)>;
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<QString>("closeWith");
        for (const char *button : {"cancle_btn", "close_btn"}) {
            QTest::addRow("CUserConfDlg %s", button)
                << Make([](const QString &ip) { return new CUserConfDlg(ip, "admin"); }) << 280 << true << button;
            QTest::addRow("CVlanConfDlg %s", button)
                << Make([](const QString &ip) { return new CVlanConfDlg(ip); }) << 240 << true << button;
            QTest::addRow("CPortVlanConfDlg %s", button)
                << Make([](const QString &ip) { return new CPortVlanConfDlg(ip, {}, {"1"}); }) << 330 << true << button;
            QTest::addRow("CPoeConfDlg %s", button)
                << Make([](const QString &ip) { return new CPoeConfDlg(ip, {2, 4}); }) << 293 << false << button;
            QTest::addRow("CPortConfDlg %s", button)
                << Make([](const QString &ip) { return new CPortConfDlg(ip, {"GE1", "GE2"}, {}); }) << 290 << true << button;
            QTest::addRow("CMirrorConfDlg %s", button)
                << Make([](const QString &ip) { return new CMirrorConfDlg(ip, {}, {}); }) << 260 << true << button;
            QTest::addRow("CTrunkConfDlg %s", button)
                << Make([](const QString &ip) { return new CTrunkConfDlg(ip, -1, QString(), {}); }) << 250 << true << button;
            QTest::addRow("CCarConfDlg %s", button)
                << Make([](const QString &ip) { return new CCarConfDlg(ip, {"GE1"}, {}); }) << 300 << true << button;
            QTest::addRow("CStormConfDlg %s", button)
                << Make([](const QString &ip) { return new CStormConfDlg(ip, {}, SW_STORM_INFO_S(), {}); }) << 400 << true << button;
        }
    }
    void frame()
    {
        using Make = std::function<CSubConfDlg *(const QString &)>;
        QFETCH(Make, make);
        QFETCH(int, height);
        QFETCH(bool, onTop);
        QFETCH(QString, closeWith);
        const QString ip = QString::fromStdString(f.ip);
        QPointer<CSubConfDlg> dlg = make(ip);
        QCOMPARE(dlg->width(), 500);
        QCOMPARE(dlg->height(), height);
        QCOMPARE(bool(dlg->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dlg->testAttribute(Qt::WA_DeleteOnClose));
        // Someone else writes the manager's record meanwhile (a pass finds the switch offline); the
        // dialog's hand-back comes after it: its nonce is taken, but not the login state it copied and
        // never changed, which would show an offline switch online (or send a refused password again).
        const SW_AUTH_INFO_S mine = f.listed().auth;
        SW_AUTH_INFO_S other = mine;
        other.nonce = "someone-else";
        other.loginState = 0;
        QCOMPARE(f.manager->updateDeviceAuth(f.ip, other), 0);
        f.fake.clearRequests();
        QTimer::singleShot(0, [&] { QTest::mouseClick(dlg->findChild<QToolButton *>(closeWith), Qt::LeftButton); });
        dlg->exec();
        QVERIFY(dlg.isNull());
        QVERIFY(f.fake.requests().empty());
        QCOMPARE(f.listed().auth.nonce, mine.nonce);
        QCOMPARE(f.listed().auth.loginState, other.loginState);
    }

    // While its apply step waits for the switch, the dialog itself keeps every way out shut and takes no
    // second OK: the one request's outcome is what ends it (here the switch takes the VLAN).
    void holdsWhileApplying_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("reject()") << "reject";
        QTest::newRow("close()") << "close";
        QTest::newRow("Cancel") << "cancle_btn";
        QTest::newRow("close button") << "close_btn";
        QTest::newRow("OK again") << "ok_btn";
    }
    void holdsWhileApplying()
    {
        QFETCH(QString, way);
        QPointer<CVlanConfDlg> dlg = new CVlanConfDlg(QString::fromStdString(f.ip));
        dlg->findChild<QLineEdit *>("vlanid_edit")->setText("20");
        MsgBoxAnswerer boxes;
        bool held = false;
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            f.fake.holdAll(true);
            QTest::mouseClick(dlg->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
            held = QTest::qWaitFor([&] { return f.fake.heldCount() > 0; }, 10000);
            // Sent to the dialog itself, past the overlay's window modality.
            if (way == "Escape")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (way == "reject")
                dlg->reject();
            else if (way == "close")
                dlg->close();
            else
                QTest::mouseClick(dlg->findChild<QToolButton *>(way), Qt::LeftButton);
            QCoreApplication::processEvents();
            stayed = dlg && dlg->isVisible();
            f.fake.holdAll(false);
            f.fake.release();
        });
        const int result = dlg->exec();
        QVERIFY(held);
        QVERIFY2(stayed, "the dialog closed while its request ran");
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.fake.requestsTo("Vlan/AddVlan").size(), size_t(1));
        QTRY_VERIFY(dlg.isNull());
    }

    // A chosen name the port map does not hold is refused with a box, never sent as some other port.
    void portNamesOutsideTheMapRefused()
    {
        CProbeConfDlg dlg(QString::fromStdString(f.ip));
        std::map<QString, PORT_INFO_S> map;
        PORT_INFO_S ge1;
        ge1.PortId = 7;
        ge1.PortName = "GE1";
        map["GE1"] = ge1;
        MsgBoxAnswerer boxes;
        std::vector<PORT_INFO_S> ports;
        QVERIFY(dlg.portsOfNames({"GE1"}, map, &ports));
        QCOMPARE(ports.size(), size_t(1));
        QCOMPARE(ports[0].PortId, 7);
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(!dlg.portsOfNames({"GE1", "GE9"}, map, &ports));
        QCOMPARE(ports.size(), size_t(1));
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes()[0].text.contains("GE9"));
        QVERIFY(!dlg.portsOfNames({"GE1"}, {}, &ports));
    }
};

QTEST_MAIN(TestSubConfDlg)
#include "tst_subconfdlg.moc"
