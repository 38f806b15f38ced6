// Linked with the client's own main into zarn_shutdowndriver: plays the operator inside the real client.
// Once the main window is up it does one thing, chosen by ZARN_DRIVE:
//   "setting" - logs in to ZARN_DRIVE_IP as admin/admin and sets the host name, under the window's
//               busy overlay, the way every window does;
//   "stall"   - a task under the overlay that never looks at the abort flag and runs for a minute;
//   "refresh" - once the file ZARN_DRIVE_TRIGGER exists, refreshes the managed switch ZARN_DRIVE_IP
//               through the device manager under the overlay, as the device table's refresh does;
//   "relogin" - once the file ZARN_DRIVE_TRIGGER exists, types admin and "guess999" into the device
//               table's re-login dialog for ZARN_DRIVE_IP and presses OK;
//   "add"     - once the file ZARN_DRIVE_TRIGGER exists, types a name, ZARN_DRIVE_ADD_IP, admin and
//               "guess999" into the device table's add dialog and presses OK;
//   "update"  - takes the offer ZARN_DRIVE_URL (signed: ZARN_DRIVE_SHA, ZARN_DRIVE_SIG) in the updater,
//               downloads and installs it and answers the restart question with OK;
//   "import"  - the main window's restart after a configuration import. The program it starts is this
//               one again: with ZARN_DRIVE_RECORD's file present, that second instance only records
//               (see recordRestart) and ends. The first waits right after starting it until the record
//               is written (2 s at most), so that whatever its shutdown does after the start comes only
//               after the second's own start, and lingers 3 s at its exit, so that the second runs while
//               it still exists;
//   "stuckimport" - the same restart while a task that is to run to its end (PoolWorkToEnd) is stuck
//               for a minute, ignoring the quit;
//   "ownfiles" - adds the switch ZARN_DRIVE_IP (admin/admin), changes its password to "other999", opens
//               and draws the topology, switches to the language it does not speak now, and quits;
//   "ownfilescheck" - waits (20 s at most) for the saved switches' logins, writes
//               "driver: check <ip> state <n> language <l>" for each, and quits;
//   "boxes"   - answers every message from the start on; once the main window is up, writes their texts
//               to the file ZARN_DRIVE_RECORD (one a line) and quits; a start that ends before any window
//               (another client holds its files) writes them as its application goes;
//   "windowrefusal" - once the file ZARN_DRIVE_TRIGGER exists, reads the system information of
//               ZARN_DRIVE_IP with the manager's record and, refused, hands the refusal back as a
//               configuration window does;
//   "onvif"   - once the file ZARN_DRIVE_TRIGGER exists, reads the linked devices of ZARN_DRIVE_IP
//               through the device manager, as the device table does;
//   "rowtip"  - writes "driver: rowtip <tip>" each time the tip of the device table's first state chip
//               changes to a text that is not empty, and otherwise runs as the client does;
//   "l2edit"  - each time the file ZARN_DRIVE_TRIGGER appears, removes it and sends the layer-2
//               set-network command to the discovered device ZARN_DRIVE_MAC at ZARN_DRIVE_IP under the
//               overlay, as the online devices' dialog does.
// The tasks write "driver: <mode> running" to the log once they run, "driver: <mode> ended <code>" after.
#include "app/mainwindow.h"
#include "app/restartaftershutdown.h"
#include "app/updatedialog.h"
#include "support/msgboxanswerer.h"
#include "common/pagework.h"
#include "common/poolwork.h"
#include "core/clientlock.h"
#include "core/logger_iface.h"
#include "core/records.h"
#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/loginswdlg.h"
#include "swconfig/subconfdlg.h"
#include "core/localconfig.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<bool> stuckTaskRunning{false};

// Asks for the import's restart; the instance it starts only records (see recordRestart).
void askImportRestart(MainWindow *window)
{
    QFile asked(qEnvironmentVariable("ZARN_DRIVE_RECORD") + ".asked");
    asked.open(QIODevice::WriteOnly);
    asked.close();
    window->import_cfg_restart();
}

MainWindow *shownMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

void startOperation(MainWindow *window, const QByteArray &mode)
{
    const std::string ip = qEnvironmentVariable("ZARN_DRIVE_IP").toStdString();
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.password = md5Hex("admin");
    runPageWork<bool>(
        window, ip, auth,
        [mode](const std::string &ip, SW_AUTH_INFO_S &copy, bool &) {
            ZLOG_INFO("driver: " << mode.toStdString() << " running");
            if (mode == "refresh")
                return CDeviceManage::getInstance()->refreshDevice(ip, nullptr);
            if (mode == "onvif") {
                std::vector<ONVIF_DEVICE_INFO_S> linked;
                return CDeviceManage::getInstance()->getOnvifDevices(ip, linked);
            }
            if (mode == "l2edit") {
                SW_NET_INFO_S net;
                net.Ip = "192.168.1.20";
                net.NetMask = "255.255.255.0";
                net.GateWay = "192.168.1.1";
                net.DNS = "192.168.1.2";
                return CDeviceManage::getInstance()->editDeviceInfoPrivate(
                    qEnvironmentVariable("ZARN_DRIVE_MAC").toStdString(), ip, "admin", "admin", net);
            }
            if (mode == "stall") {
                std::this_thread::sleep_for(std::chrono::seconds(60));
                return 0;
            }
            if (mode == "stuckimport") {
                const PoolWorkToEnd toEnd;
                stuckTaskRunning = true;
                std::this_thread::sleep_for(std::chrono::seconds(60));
                return 0;
            }
            const int login = loginSwitch(ip, copy);
            return login != 0 ? login : editSwitchName(ip, copy, "core-1");
        },
        [mode](PageWorkResult<bool> &r) { ZLOG_INFO("driver: " << mode.toStdString() << " ended " << r.code); });
}

// The operator's day in a few steps (see the head of the file); every box is answered OK.
void startOwnFiles(MainWindow *window)
{
    static MsgBoxAnswerer answerer(QDialog::Accepted);
    const std::string ip = qEnvironmentVariable("ZARN_DRIVE_IP").toStdString();
    auto code = std::make_shared<int>(-1);
    startPageWork(
        window, std::string(),
        [ip, code] {
            ZLOG_INFO("driver: ownfiles running");
            ADDED_DEVICE_S dev;
            dev.devName = "own-switch";
            dev.dev.ip = ip;
            dev.auth.username = "admin";
            dev.auth.password = md5Hex("admin");
            *code = CDeviceManage::getInstance()->addDevice(dev);
            ZLOG_INFO("driver: ownfiles add " << *code);
            if (*code != 0)
                return;
            CDeviceManage::PasswdChange change;
            *code = CDeviceManage::getInstance()->changeSwitchPasswd(ip, md5Hex("admin"), md5Hex("other999"), &change);
            ZLOG_INFO("driver: ownfiles password " << *code);
        },
        [] {},
        [window, code] {
            window->onOpenTopoPage();
            // The language the client does not speak now.
            QString language, brand;
            CLocalConfig::getInstance()->getLanguage(language, brand);
            const QString other = language == QLatin1String("en-us") ? QStringLiteral("zh-cn") : QStringLiteral("en-us");
            for (QAction *action : window->findChildren<QAction *>())
                if (action->data().toString() == other) {
                    window->onLanguageMenuTriggered(action);
                    ZLOG_INFO("driver: ownfiles language " << other.toStdString());
                    break;
                }
            ZLOG_INFO("driver: ownfiles ended " << *code);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
}

// A configuration window's read refused for the credentials: the refusal goes back to the manager as
// the window's frame hands it back.
void startWindowRefusal(MainWindow *window)
{
    const std::string ip = qEnvironmentVariable("ZARN_DRIVE_IP").toStdString();
    ADDED_DEVICE_S held;
    CDeviceManage::getInstance()->findAddedDevice(ip, &held);
    runPageWork<SW_SYSTEM_INFO_S>(
        window, ip, held.auth,
        [](const std::string &ip, SW_AUTH_INFO_S &copy, SW_SYSTEM_INFO_S &info) {
            ZLOG_INFO("driver: windowrefusal running");
            return getSwitchInfo(ip, copy, &info);
        },
        [ip](PageWorkResult<SW_SYSTEM_INFO_S> &r) {
            if (r.code == RC_WRONG_PASSWORD || r.code == RC_LOCKED)
                refusedLogin(QString::fromStdString(ip), r.auth, r.code);
            ZLOG_INFO("driver: windowrefusal ended " << r.code);
        });
}

void checkOwnFiles()
{
    auto *wait = new QTimer(qApp);
    auto started = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    QObject::connect(wait, &QTimer::timeout, qApp, [wait, started] {
        std::vector<ADDED_DEVICE_S> added;
        CDeviceManage::getInstance()->getAddedDevices(added);
        const bool settled = !added.empty()
            && std::all_of(added.begin(), added.end(), [](const ADDED_DEVICE_S &a) { return a.auth.loginState != 0; });
        if (!settled && started->secsTo(QDateTime::currentDateTime()) < 20)
            return;
        wait->stop();
        QString language, brand;
        CLocalConfig::getInstance()->getLanguage(language, brand);
        for (const ADDED_DEVICE_S &a : added)
            ZLOG_INFO("driver: check " << a.dev.ip << " state " << a.auth.loginState << " language "
                                       << language.toStdString());
        if (added.empty())
            ZLOG_INFO("driver: check none language " << language.toStdString());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    wait->start(100);
}

void watchRowTip(MainWindow *window)
{
    auto *watch = new QTimer(qApp);
    auto shown = std::make_shared<QString>();
    QObject::connect(watch, &QTimer::timeout, qApp, [window, shown] {
        const QList<QLabel *> chips = window->findChildren<QLabel *>(QStringLiteral("online_lbl"));
        const QString tip = chips.isEmpty() ? QString() : chips.first()->toolTip();
        if (tip.isEmpty() || tip == *shown)
            return;
        *shown = tip;
        ZLOG_INFO("driver: rowtip " << tip.toStdString());
    });
    watch->start(100);
}

void startRelogin()
{
    auto *dlg = new CLoginSwDlg(qEnvironmentVariable("ZARN_DRIVE_IP"));
    dlg->show();
    dlg->findChild<QLineEdit *>(QStringLiteral("m_userEdit"))->setText(QStringLiteral("admin"));
    dlg->findChild<QLineEdit *>(QStringLiteral("m_passwdEdit"))->setText(QStringLiteral("guess999"));
    dlg->findChild<QToolButton *>(QStringLiteral("ok_btn"))->click();
}

void startAdd()
{
    auto *dlg = new CCommonDlg(3, QString());
    dlg->m_ipList.clear();
    dlg->initAddDevPage();
    dlg->show();
    const std::pair<const char *, QString> fields[] = {
        {"m_edit1", QStringLiteral("new-switch")},
        {"m_edit2", qEnvironmentVariable("ZARN_DRIVE_ADD_IP")},
        {"m_edit6", QStringLiteral("admin")},
        {"m_edit7", QStringLiteral("guess999")},
    };
    for (const auto &f : fields)
        dlg->findChild<QLineEdit *>(QLatin1String(f.first))->setText(f.second);
    dlg->findChild<QToolButton *>(QStringLiteral("ok_btn"))->click();
    ZLOG_INFO("driver: add running");
}

// "yes" when port 8091 can be bound now (no client listens for alarms any more).
QByteArray alarmPortFree()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8091);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return free ? "yes" : "no";
}

// Size and modification time of a file, or "missing".
QByteArray fileState(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return "missing";
    return QByteArray::number(info.size()) + "@" + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// The instance the import's restart started: records whether the alarm port was free when it began,
// whether it holds the lock of the client files (it would run as the client) and whether localconf.ini
// still changed over the next second, then ends without a window.
void recordRestart(const QString &record)
{
    const QByteArray port = alarmPortFree();
    const QByteArray holds = clientlock::held() ? "yes" : "no";
    const QString local = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath() + "/localconf.ini";
    const QByteArray before = fileState(local);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QByteArray after = fileState(local);
    QFile out(record + ".tmp");
    if (out.open(QIODevice::WriteOnly))
        out.write("port8091free=" + port + "\nholdslock=" + holds + "\nlocalconfsteady=" + (before == after ? "yes" : "no")
                  + "\n");
    out.close();
    // Whole or not at all: the test reads it as soon as the name exists.
    QFile::rename(record + ".tmp", record);
    ::_exit(0);
}

void startUpdate()
{
    // Every box is answered OK: the restart question among them.
    static MsgBoxAnswerer answerer(QDialog::Accepted);
    UpdateDialog *updater = UpdateDialog::offer(qEnvironmentVariable("ZARN_DRIVE_URL"), QStringLiteral("1.0.0.4"),
                                                QStringLiteral("restart order"), qEnvironmentVariable("ZARN_DRIVE_SHA"),
                                                qEnvironmentVariable("ZARN_DRIVE_SIG"));
    if (auto *download = updater->findChild<QToolButton *>(QStringLiteral("download_btn")))
        download->click();
}

void drive()
{
    const QByteArray mode = qgetenv("ZARN_DRIVE");
    if (mode.isEmpty())
        return;
    const QString record = qEnvironmentVariable("ZARN_DRIVE_RECORD");
    // Made here, as the application is: the start-up's messages come before the window.
    static MsgBoxAnswerer *startAnswerer = mode == "boxes" ? new MsgBoxAnswerer(QDialog::Accepted) : nullptr;
    if ((mode == "import" || mode == "stuckimport") && QFileInfo::exists(record + ".asked"))
        recordRestart(record);
    if (mode == "import") {
        restartaftershutdown::afterStartForTest = [] {
            const QString written = qEnvironmentVariable("ZARN_DRIVE_RECORD");
            for (int i = 0; i < 200 && !QFileInfo::exists(written); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        std::atexit([] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    }
    if (mode == "boxes") {
        // Without a window the boxes are written as the application goes, unless they were already.
        qAddPostRoutine([] {
            QFile out(qEnvironmentVariable("ZARN_DRIVE_RECORD"));
            if (startAnswerer && !out.exists() && out.open(QIODevice::WriteOnly))
                for (const MsgBoxAnswerer::Box &box : startAnswerer->boxes())
                    out.write(box.text.toUtf8() + "\n");
        });
    }
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, mode] {
        MainWindow *window = shownMainWindow();
        if (!window)
            return;
        if (mode == "l2edit") {
            // Once per trigger; the next waits for the one before to end (the overlay holds it).
            const QString trigger = qEnvironmentVariable("ZARN_DRIVE_TRIGGER");
            if (QFileInfo::exists(trigger) && !QApplication::activeModalWidget() && QFile::remove(trigger))
                startOperation(window, mode);
            return;
        }
        if ((mode == "refresh" || mode == "relogin" || mode == "add" || mode == "windowrefusal" || mode == "onvif")
            && !QFileInfo::exists(qEnvironmentVariable("ZARN_DRIVE_TRIGGER")))
            return;
        poll->stop();
        poll->deleteLater();
        if (mode == "update") {
            startUpdate();
        } else if (mode == "boxes") {
            QFile out(qEnvironmentVariable("ZARN_DRIVE_RECORD"));
            if (out.open(QIODevice::WriteOnly))
                for (const MsgBoxAnswerer::Box &box : startAnswerer->boxes())
                    out.write(box.text.toUtf8() + "\n");
            out.close();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else if (mode == "ownfiles") {
            startOwnFiles(window);
        } else if (mode == "ownfilescheck") {
            checkOwnFiles();
        } else if (mode == "rowtip") {
            watchRowTip(window);
        } else if (mode == "relogin") {
            startRelogin();
        } else if (mode == "add") {
            startAdd();
        } else if (mode == "windowrefusal") {
            startWindowRefusal(window);
        } else if (mode == "import") {
            askImportRestart(window);
        } else if (mode == "stuckimport") {
            startOperation(window, mode);
            auto *wait = new QTimer(qApp);
            QObject::connect(wait, &QTimer::timeout, qApp, [wait, window] {
                if (!stuckTaskRunning)
                    return;
                wait->stop();
                wait->deleteLater();
                askImportRestart(window);
            });
            wait->start(20);
        } else {
            startOperation(window, mode);
        }
    });
    poll->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(drive)
