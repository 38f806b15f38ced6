// The common dialog's layer-2 pages (password, network settings, batch addresses) on real frames: the
// client side in this test's own network namespace, fake devices behind a veth pair in another.
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"
#include "devicepage/commondlg.h"

#include "dialogtest.h"
#include "capturetest.h"
#include "l2rig.h"
#include "support/msgboxanswerer.h"
#include "support/capturelog.h"
#include "support/windowtexts.h"
#include "support/discovered.h"
#include "support/scopedenglish.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>

void zarnInitResources();

using namespace dialogtest;

namespace {

constexpr int kSeenMs = 15000;

const FakeDeviceSpec kAnswers{"02:00:00:00:00:31", "10.0.0.31", "SN31", "ZS-8", "sw-31", "2026-12-14T10:00", "9f"};
const FakeDeviceSpec kRefuses{"02:00:00:00:00:32", "10.0.0.32", "SN32", "ZS-8", "sw-32", "", ""};
const FakeDeviceSpec kSilent{"02:00:00:00:00:33", "10.0.0.33", "SN33", "ZS-8", "sw-33", "", ""};
const FakeDeviceSpec kFirst{"02:00:00:00:00:34", "10.0.0.34", "SN34", "ZS-8", "sw-34", "", ""};
const FakeDeviceSpec kSecond{"02:00:00:00:00:35", "10.0.0.35", "SN35", "ZS-8", "sw-35", "", ""};
// Announced with markup in its texts (the device's marked mode).
const FakeDeviceSpec kMarked{"02:00:00:00:00:36", "10.0.0.36", "SN36", "ZS-8", "sw-36", "t36", "f36"};

// The sentence a batch's box starts with when devices of it had gone.
const char *const kGoneHead = "以下设备已不在发现列表中（或地址已改变），未发送。请刷新后重试。";
const char *const kGoneHeadEn = "These devices are no longer in the found list (or their address changed); nothing was "
                                "sent to them. Refresh and try again.";

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray macBytes(const QString &mac)
{
    return QByteArray::fromHex(mac.toLatin1().replace(':', ""));
}


} // namespace

class TestCommonDlgL2 : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    L2Rig m_rig;
    std::shared_ptr<CCaptureLink> m_capture = std::make_shared<CCaptureLink>();

    void discover(const FakeDeviceSpec &d, int reply)
    {
        QVERIFY(m_rig.addDevice(d));
        QVERIFY(m_rig.setReply(d.mac, reply));
        QVERIFY(m_rig.announce(d.mac, 0));
        QTRY_VERIFY_WITH_TIMEOUT(discovered(d.mac), kSeenMs);
    }

    // The password page's fields: the old password and a new one twice.
    static void fillPassword(QWidget *dlg)
    {
        edit(dlg, "m_edit7")->setText("admin");
        edit(dlg, "m_edit2")->setText("123456");
        edit(dlg, "m_edit3")->setText("123456");
    }

    // The network page's fields (kind 6) for address, or the batch page's (kind 7) from address on by
    // step; mask 255.255.255.0, gateway x.x.x.1 of the same network, user and password "admin".
    static void fillNetwork(QWidget *dlg, int kind, const QString &address, const QString &step = QString())
    {
        if (kind == 7) {
            edit(dlg, "m_edit1")->setText(address);
            edit(dlg, "m_edit2")->setText(step);
        } else {
            edit(dlg, "m_edit2")->setText(address);
        }
        edit(dlg, "m_edit3")->setText("255.255.255.0");
        edit(dlg, "m_edit4")->setText(address.section('.', 0, 2) + ".1");
        edit(dlg, "m_edit6")->setText("admin");
        edit(dlg, "m_edit7")->setText("admin");
    }

    // Presses OK and waits for the command's outcome: the one message box of the page, or, without
    // one, the dialog's end.
    static void okAndWait(QPointer<CCommonDlg> dlg, MsgBoxAnswerer &boxes, bool expectBox = true)
    {
        clickOk(dlg);
        if (expectBox)
            QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, kSeenMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), kSeenMs);
        QTest::qWait(20);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = L2Rig::cannotRunReason();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        zarnInitResources();
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("app")));
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        QVERIFY(CLocalConfig::getInstance());
        QString error;
        QVERIFY2(m_rig.start(&error), qPrintable(error));
        QVERIFY2(useBuiltCaptureProgram(), "the build made no zarn-capture");
        QCOMPARE(m_capture->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        discover(kAnswers, 0);
        discover(kRefuses, 3);
        discover(kSilent, -1);
        discover(kFirst, 0);
        discover(kSecond, 0);
        m_rig.takeFrames();
    }

    void cleanupTestCase()
    {
        m_capture->stop();
        m_rig.stop();
        CDeviceManage::getInstance()->shutdown();
    }

    void passwordPageShowsTheAnnounce()
    {
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(5, kAnswers.ip, kAnswers.mac));
        dlg->setPasswdDevInfo(kAnswers.ip, kAnswers.mac, kAnswers.serial, kAnswers.deviceTime, kAnswers.dynamicFactor);
        dlg->show();
        QCOMPARE(dlg->findChild<QLabel *>("m_label10")->text(), kAnswers.serial);
        QCOMPARE(dlg->findChild<QLabel *>("m_label10")->textFormat(), Qt::PlainText);
        for (const char *e : {"m_edit7", "m_edit2", "m_edit3"})
            QCOMPARE(edit(dlg.get(), e)->echoMode(), QLineEdit::Password);
    }

    // Two devices may announce one address: the password and network pages name the row's device by
    // its MAC and its address, whole in the title strip however long the address.
    void titlesNameTheDevice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        const QString mac = QStringLiteral("02:00:00:00:00:31");
        const QString ip = QStringLiteral("192.168.100.200");
        QTest::newRow("password") << 5 << false << "修改密码：" + mac + "（" + ip + "）";
        QTest::newRow("password, English") << 5 << true << "Password: " + mac + " (" + ip + ")";
        QTest::newRow("network") << 6 << false << "修改网络信息：" + mac + "（" + ip + "）";
        QTest::newRow("network, English") << 6 << true << "Change network settings: " + mac + " (" + ip + ")";
    }
    void titlesNameTheDevice()
    {
        QFETCH(int, kind);
        QFETCH(bool, english);
        QFETCH(QString, title);
        const QString mac = QStringLiteral("02:00:00:00:00:31");
        const QString ip = QStringLiteral("192.168.100.200");
        std::optional<ScopedEnglish> language(std::in_place, english);
        QVERIFY(language->ok());
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(kind, ip, mac));
        if (kind == 5)
            dlg->setPasswdDevInfo(ip, mac, kAnswers.serial, kAnswers.deviceTime, kAnswers.dynamicFactor);
        dlg->show();
        language.reset();
        const QLabel *label = dlg->findChild<QLabel *>("title_lbl");
        QCOMPARE(label->text(), title);
        // The password page keeps its size; the network page widens to its title.
        if (kind == 5)
            QCOMPARE(dlg->width(), 500);
        QVERIFY2(label->fontMetrics().horizontalAdvance(title) <= label->width(),
                 qPrintable(QString("%1 of %2").arg(label->fontMetrics().horizontalAdvance(title)).arg(label->width())));
        QVERIFY(saveArtifact(dlg.get(), QStringLiteral("commondlg_l2_title_%1%2").arg(kind).arg(english ? "_en" : "")));
    }

    void passwordFieldChecks_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("old empty") << "" << "n" << "n" << "m_edit7" << "请输入旧密码";
        QTest::newRow("new empty") << "o" << "" << "n" << "m_edit2" << "请输入密码";
        QTest::newRow("confirm empty") << "o" << "n" << "" << "m_edit3" << "请输入密码";
        QTest::newRow("differ in case") << "o" << "Secret" << "secret" << "m_edit3" << "两次输入的密码不同，请重新输入";
    }
    void passwordFieldChecks()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(QString, field);
        QFETCH(QString, message);
        m_rig.takeFrames();
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(5, kAnswers.ip, kAnswers.mac));
        dlg->show();
        edit(dlg.get(), "m_edit7")->setText(oldPw);
        edit(dlg.get(), "m_edit2")->setText(newPw);
        edit(dlg.get(), "m_edit3")->setText(confirm);
        clickOk(dlg.get());
        QCOMPARE(redField(dlg.get()), field);
        QCOMPARE(QToolTip::text(), message);
        QVERIFY(dlg->isVisible());
        QVERIFY(m_rig.waitFrame(300).isEmpty());
    }

    // Reply 0: success, the dialog closes. A refusal or silence: failure, and the dialog stays open for
    // another try.
    void passwordCommand_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("success");
        QTest::newRow("reply 0") << kAnswers.ip << kAnswers.mac << true;
        QTest::newRow("reply 3") << kRefuses.ip << kRefuses.mac << false;
        QTest::newRow("silence") << kSilent.ip << kSilent.mac << false;
    }
    void passwordCommand()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(bool, success);
        m_rig.takeFrames();
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(5, ip, mac);
        dlg->show();
        fillPassword(dlg);
        const auto t0 = std::chrono::steady_clock::now();
        okAndWait(dlg, boxes);
        QCOMPARE(boxes.boxes().at(0).type, 2);
        QCOMPARE(boxes.boxes().at(0).title, success ? QString("提示") : QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, success ? QString("修改设备密码成功!") : QString("修改设备密码失败!"));
        QCOMPARE(dlg.isNull(), success);
        if (QTest::currentDataTag() == QLatin1String("silence"))
            QVERIFY(std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(2000)); // the whole wait
        const QByteArray f = m_rig.waitFrame(kSeenMs);
        QCOMPARE(f.size(), 104);
        QCOMPARE(f.left(6), macBytes(mac));
        QCOMPARE(f.mid(6, 6), L2Rig::clientMac());
        QCOMPARE(f.mid(12, 4), hex("8a 9a aa 03"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray("21232f297a57a5a743894a0e4a801fc3"));
        QCOMPARE(f.mid(64, 32), QByteArray("e10adc3949ba59abbe56e057f20f883e"));
        QCOMPARE(f.mid(96), QByteArray(8, '\0'));
        delete dlg;
    }

    void networkFieldChecks_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("ip empty") << "" << "255.255.255.0" << "10.0.0.1" << "m_edit2" << "IP地址不能为空";
        QTest::newRow("mask not contiguous") << "10.0.0.50" << "255.0.255.0" << "10.0.0.1" << "m_edit3" << "子网掩码不合法";
        QTest::newRow("gateway elsewhere") << "10.0.0.50" << "255.255.255.0" << "10.0.1.1" << "m_edit4"
                                           << "网关地址与IP地址不在同一网段!";
        QTest::newRow("ip broadcast") << "10.0.0.255" << "255.255.255.0" << "10.0.0.1" << "m_edit2"
                                      << "IP地址不可设置为广播地址!";
    }
    void networkFieldChecks()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QString, field);
        QFETCH(QString, message);
        m_rig.takeFrames();
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(6, kAnswers.ip, kAnswers.mac));
        dlg->show();
        edit(dlg.get(), "m_edit2")->setText(ip);
        edit(dlg.get(), "m_edit3")->setText(mask);
        edit(dlg.get(), "m_edit4")->setText(gateway);
        edit(dlg.get(), "m_edit6")->setText("admin");
        edit(dlg.get(), "m_edit7")->setText("admin");
        clickOk(dlg.get());
        QCOMPARE(redField(dlg.get()), field);
        QCOMPARE(QToolTip::text(), message);
        QVERIFY(m_rig.waitFrame(300).isEmpty());
    }

    // The message tells the outcome; the dialog closes after it either way.
    void networkCommand_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("success");
        QTest::newRow("reply 0") << kAnswers.ip << kAnswers.mac << true;
        QTest::newRow("reply 3") << kRefuses.ip << kRefuses.mac << false;
        QTest::newRow("silence") << kSilent.ip << kSilent.mac << false;
    }
    void networkCommand()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(bool, success);
        m_rig.takeFrames();
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(6, ip, mac);
        dlg->show();
        fillNetwork(dlg, 6, "192.168.1.20");
        okAndWait(dlg, boxes);
        QCOMPARE(boxes.boxes().at(0).title, success ? QString("提示") : QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, success ? QString("修改设备IP地址成功!") : QString("修改设备IP地址失败!"));
        QTRY_VERIFY(dlg.isNull());
        const QByteArray f = m_rig.waitFrame(kSeenMs);
        QCOMPARE(f.size(), 128);
        QCOMPARE(f.left(6), macBytes(mac));
        QCOMPARE(f.mid(12, 4), hex("8a 9a aa 02"));
        QCOMPARE(f.mid(16, 16), QByteArray("admin") + QByteArray(11, '\0'));
        QCOMPARE(f.mid(32, 32), QByteArray("21232f297a57a5a743894a0e4a801fc3"));
        // Static, no DNS: address, mask, gateway, and the unused DNS as all ones.
        QCOMPARE(f.mid(64), hex("00 00 0b 00 c0 a8 01 14 ff ff ff 00 c0 a8 01 01 ff ff ff ff") + QByteArray(44, '\0'));
    }

    // Two checked devices get the start address and the next one a step on, in the order of the list;
    // no message, and the opener is told to look again.
    void batchAddresses()
    {
        m_rig.takeFrames();
        QPointer<CCommonDlg> dlg = new CCommonDlg(7, QString());
        dlg->m_batchList = {{kSecond.mac, kSecond.ip}, {kFirst.mac, kFirst.ip}};
        QSignalSpy flushed(dlg.data(), &CCommonDlg::flush_dev_sig);
        MsgBoxAnswerer boxes;
        dlg->show();
        QCOMPARE(dlg->findChild<QLabel *>("title_lbl")->text(), QString("批量修改"));
        QTest::keyClicks(edit(dlg, "m_edit1"), "192.168.1.10");
        QTest::keyClicks(edit(dlg, "m_edit3"), "255.255.255.0");
        QTest::keyClicks(edit(dlg, "m_edit2"), "10");
        QTest::keyClicks(edit(dlg, "m_edit4"), "192.168.1.1");
        QTest::keyClicks(edit(dlg, "m_edit6"), "admin");
        QTest::keyClicks(edit(dlg, "m_edit7"), "admin");
        okAndWait(dlg, boxes, false);
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(flushed.size(), 1);
        const QByteArray first = m_rig.waitFrame(kSeenMs);
        const QByteArray second = m_rig.waitFrame(kSeenMs);
        QCOMPARE(first.left(6), macBytes(kSecond.mac));
        QCOMPARE(first.mid(64, 8), hex("00 00 0b 00 c0 a8 01 0a"));
        QCOMPARE(second.left(6), macBytes(kFirst.mac));
        QCOMPARE(second.mid(64, 16), hex("00 00 0b 00 c0 a8 01 14 ff ff ff 00 c0 a8 01 01"));
    }

    // Twenty devices that answer at once, changed in one batch: every one changed and none refused,
    // at the capture program's pace (ten at once, then two a second), so the batch is slowed only.
    void batchKeepsThePace()
    {
        QList<FakeDeviceSpec> devices;
        for (int i = 0; i < 20; ++i) {
            const QString n = QString::number(40 + i);
            devices.append({"02:00:00:00:01:" + n, "10.0.1." + n, "SN" + n, "ZS-8", "sw-" + n, "", ""});
            discover(devices.last(), 0);
        }
        // A link of its own: its pace has not been spent by the rows before.
        auto fresh = std::make_shared<CCaptureLink>();
        QCOMPARE(fresh->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(fresh);
        m_rig.takeFrames();
        CaptureLog log;
        QPointer<CCommonDlg> dlg = new CCommonDlg(7, QString());
        for (const FakeDeviceSpec &d : devices)
            dlg->m_batchList.append({d.mac, d.ip});
        MsgBoxAnswerer boxes;
        dlg->show();
        fillNetwork(dlg, 7, "192.168.2.10", "1");
        clickOk(dlg);
        QList<qint64> seenMs;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < devices.size(); ++i) {
            const QByteArray f = m_rig.waitFrame(kSeenMs);
            seenMs << clock.elapsed();
            QCOMPARE(f.left(6), macBytes(devices.at(i).mac));
            QCOMPARE(f.mid(68, 4), QByteArray::fromHex("c0a802") + char(10 + i));
        }
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), kSeenMs);
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        fresh->stop();
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(log.lines().filter(QRegularExpression("Receive private procotl resp, \\[02:00:00:00:01:[0-9]+\\], ret:\\[0\\]")).size(),
                 devices.size());
        QVERIFY(log.lines().filter("Layer-2 frame not sent").isEmpty());
        // The first ten went at once; the last ten came half a second apart.
        QVERIFY2(seenMs.at(9) - seenMs.at(0) < 2000, qPrintable(QString::number(seenMs.at(9) - seenMs.at(0))));
        for (int i = 10; i < devices.size(); ++i)
            QVERIFY2(seenMs.at(i) - seenMs.at(0) >= (i - 9) * 500 - 150,
                     qPrintable(QString("frame %1 after %2 ms").arg(i).arg(seenMs.at(i) - seenMs.at(0))));
    }

    // A command that no capture program took, that the pace held back, or that the program had only
    // past its deadline, says so in the operator's language instead of reading as the device's refusal.
    void notSentIsTold_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        const QString ended = QStringLiteral("采集程序未运行，命令未发送。");
        const QString endedEn = QStringLiteral("The capture program is not running; the command was not sent.");
        const QString pace = QStringLiteral("二层命令过于频繁，本次未发送，请稍后再试。");
        const QString paceEn = QStringLiteral("Too many layer-2 commands at once; this one was not sent. Try again in a moment.");
        QTest::newRow("password, program ended") << 5 << "killed" << false << ended;
        QTest::newRow("network, program ended") << 6 << "killed" << false << ended;
        QTest::newRow("batch, program ended") << 7 << "killed" << false << ended + "\n已发送：0台";
        QTest::newRow("password, program ended, English") << 5 << "killed" << true << endedEn;
        QTest::newRow("network, program ended, English") << 6 << "killed" << true << endedEn;
        QTest::newRow("password, over the pace") << 5 << "overpace" << false << pace;
        QTest::newRow("network, over the pace, English") << 6 << "overpace" << true << paceEn;
        // Taken by the program only past its deadline: refused by it, never the device's refusal.
        const QString expired = QStringLiteral("采集程序未能在时限内发出命令，命令未发送。");
        const QString expiredEn
            = QStringLiteral("The capture program could not send the command before its deadline; nothing was sent.");
        QTest::newRow("password, expired") << 5 << "slow 1200" << false << expired;
        QTest::newRow("network, expired, English") << 6 << "slow 1200" << true << expiredEn;
    }
    void notSentIsTold()
    {
        QFETCH(int, kind);
        QFETCH(QString, behaviour);
        QFETCH(bool, english);
        QFETCH(QString, text);
        const QString folder = m_root.path() + "/standin/" + QTest::currentDataTag();
        QVERIFY(useCaptureStandIn(folder, behaviour == "killed" ? "serve" : behaviour));
        auto standIn = std::make_shared<CCaptureLink>();
        QCOMPARE(standIn->start(), 0);
        CDeviceManage::getInstance()->setCaptureLink(standIn);
        if (behaviour == "killed") {
            QCOMPARE(::kill(standIn->programPid(), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(CDeviceManage::getInstance()->captureStopped(), kSeenMs);
        }
        std::optional<ScopedEnglish> language(std::in_place, english);
        QVERIFY(language->ok());
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(kind, kAnswers.ip, kAnswers.mac);
        dlg->show();
        dlg->m_batchList = {{kFirst.mac, kFirst.ip}, {kSecond.mac, kSecond.ip}};
        if (kind == 5)
            fillPassword(dlg);
        else
            fillNetwork(dlg, kind, kind == 7 ? "192.168.1.10" : "192.168.1.20", "1");
        okAndWait(dlg, boxes);
        language.reset();
        CDeviceManage::getInstance()->setCaptureLink(m_capture);
        standIn->stop();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).text, text);
        delete dlg;
    }

    // A row whose device is no longer listed where the row showed it (never listed, or its MAC is listed
    // at another address) sends nothing, and the operator is told which device by its MAC and address.
    // A batch sends to the devices still listed, names each one gone under one sentence and counts the
    // commands that went out.
    void goneDeviceIsTold_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        const QString gone = QStringLiteral("02:00:00:00:00:3f");
        const auto zh = [](const QString &mac, const QString &ip) {
            return mac + "（" + ip + "）已不在发现列表中（或地址已改变），未发送。请刷新后重试。";
        };
        const auto en = [](const QString &mac, const QString &ip) {
            return mac + " (" + ip + ") is no longer in the found list (or its address changed); nothing was sent. "
                                     "Refresh and try again.";
        };
        QTest::newRow("password, never listed") << 5 << gone << "10.0.0.99" << false << zh(gone, "10.0.0.99");
        QTest::newRow("password, at another address, English")
            << 5 << kAnswers.mac << kRefuses.ip << true << en(kAnswers.mac, kRefuses.ip);
        QTest::newRow("network, at another address")
            << 6 << kAnswers.mac << kRefuses.ip << false << zh(kAnswers.mac, kRefuses.ip);
        QTest::newRow("network, never listed, English") << 6 << gone << "10.0.0.99" << true << en(gone, "10.0.0.99");
        // The batch: kFirst, then the gone device, then kSecond at kFirst's address.
        QTest::newRow("batch") << 7 << gone << "10.0.0.99" << false
                               << QString(kGoneHead) + "\n" + gone + "（10.0.0.99）\n" + kSecond.mac + "（" + kFirst.ip
                                      + "）\n已发送：1台";
        QTest::newRow("batch, English") << 7 << gone << "10.0.0.99" << true
                                        << QString(kGoneHeadEn) + "\n" + gone + " (10.0.0.99)\n" + kSecond.mac + " ("
                                               + kFirst.ip + ")\nSent to 1 devices.";
    }
    void goneDeviceIsTold()
    {
        QFETCH(int, kind);
        QFETCH(QString, mac);
        QFETCH(QString, ip);
        QFETCH(bool, english);
        QFETCH(QString, text);
        std::optional<ScopedEnglish> language(std::in_place, english);
        QVERIFY(language->ok());
        m_rig.takeFrames();
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(kind, ip, mac);
        dlg->m_batchList = {{kFirst.mac, kFirst.ip}, {mac, ip}, {kSecond.mac, kFirst.ip}};
        dlg->show();
        if (kind == 5)
            fillPassword(dlg);
        else
            fillNetwork(dlg, kind, kind == 7 ? "192.168.1.10" : "192.168.1.20", "1");
        okAndWait(dlg, boxes);
        language.reset();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().at(0).title, english ? QString("Warning") : QString("警告"));
        QCOMPARE(boxes.boxes().at(0).text, text);
        // The device still listed was sent its address; the gone ones nothing.
        if (kind == 7)
            QCOMPARE(m_rig.waitFrame(kSeenMs).left(6), macBytes(kFirst.mac));
        QVERIFY(m_rig.waitFrame(300).isEmpty());
        // The password page stays open for another try; the others close after their message.
        if (kind == 5) {
            QVERIFY(!dlg.isNull());
            delete dlg;
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), kSeenMs);
        }
    }

    // A batch after a select-all in a busy network may have lost hundreds of its rows: the box names
    // the first ten that went, in the order of the list, and counts the rest; the devices still
    // listed are sent their addresses all the same.
    void batchNamesTenGoneAndCountsTheRest_data()
    {
        QTest::addColumn<int>("goneCount");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("count"); // the line after the ten named, empty for none
        QTest::newRow("ten") << 10 << false << QString();
        QTest::newRow("twelve") << 12 << false << "另有2台设备已不在发现列表中（或地址已改变），未发送。";
        QTest::newRow("eleven, English")
            << 11 << true
            << "Further devices no longer in the found list (or whose address changed), not named above; nothing "
               "was sent to them: 1.";
    }
    void batchNamesTenGoneAndCountsTheRest()
    {
        QFETCH(int, goneCount);
        QFETCH(bool, english);
        QFETCH(QString, count);
        std::optional<ScopedEnglish> language(std::in_place, english);
        QVERIFY(language->ok());
        m_rig.takeFrames();
        MsgBoxAnswerer boxes;
        QPointer<CCommonDlg> dlg = new CCommonDlg(7, QString());
        QStringList named{english ? kGoneHeadEn : kGoneHead};
        dlg->m_batchList.append({kFirst.mac, kFirst.ip});
        for (int i = 0; i < goneCount; ++i) {
            const QString mac = QStringLiteral("02:00:00:00:02:%1").arg(i + 16, 2, 16, QLatin1Char('0'));
            const QString ip = QStringLiteral("10.0.2.%1").arg(i + 1);
            dlg->m_batchList.append({mac, ip});
            if (i < 10)
                named << (english ? mac + " (" + ip + ")" : mac + "（" + ip + "）");
        }
        dlg->show();
        fillNetwork(dlg, 7, "192.168.1.10", "1");
        okAndWait(dlg, boxes);
        language.reset();
        QCOMPARE(boxes.boxes().size(), 1);
        if (!count.isEmpty())
            named << count;
        named << (english ? "Sent to 1 devices." : "已发送：1台");
        QCOMPARE(boxes.boxes().at(0).text, named.join('\n'));
        QCOMPARE(m_rig.waitFrame(kSeenMs).left(6), macBytes(kFirst.mac));
        QVERIFY(m_rig.waitFrame(300).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), kSeenMs);
    }

    // A plan that would hand out the gateway's address is refused before anything is sent.
    void batchNeverGivesTheGateway()
    {
        m_rig.takeFrames();
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(7, QString()));
        dlg->m_batchList = {{kFirst.mac, kFirst.ip}, {kSecond.mac, kSecond.ip}};
        dlg->show();
        edit(dlg.get(), "m_edit1")->setText("192.168.1.1");
        edit(dlg.get(), "m_edit3")->setText("255.255.255.0");
        edit(dlg.get(), "m_edit2")->setText("1");
        edit(dlg.get(), "m_edit4")->setText("192.168.1.2");
        edit(dlg.get(), "m_edit6")->setText("admin");
        edit(dlg.get(), "m_edit7")->setText("admin");
        clickOk(dlg.get());
        QCOMPARE(redField(dlg.get()), QString("m_edit2"));
        QVERIFY(dlg->isVisible());
        QVERIFY(m_rig.waitFrame(300).isEmpty());
    }

    // The serial the device announced reads as plain text on the password page, markup and all.
    void announcedTextIsPlain()
    {
        QVERIFY(m_rig.setMarked(true));
        discover(kMarked, 0);
        QVERIFY(m_rig.setMarked(false));
        std::vector<DISCOVERED_DEVICE_S> list;
        CDeviceManage::getInstance()->getDiscoveredDevices(list);
        const auto found = std::find_if(list.begin(), list.end(), [](const DISCOVERED_DEVICE_S &d) {
            return d.mac == kMarked.mac.toStdString();
        });
        QVERIFY(found != list.end());
        std::unique_ptr<CCommonDlg> dlg(new CCommonDlg(5, kMarked.ip, kMarked.mac));
        dlg->setPasswdDevInfo(kMarked.ip, kMarked.mac, QString::fromStdString(found->serial), kMarked.deviceTime,
                              kMarked.dynamicFactor);
        dlg->show();
        VERIFY_SWITCH_TEXT_PLAIN(dlg.get());
    }
};

QTEST_MAIN(TestCommonDlgL2)
#include "tst_commondlg_l2.moc"
