// Linked with the client's own main into zarn_shutdowndriver: plays the operator inside the real client.
// Once the main window is up it starts one switch operation under the window's busy overlay, the way
// every window does, chosen by ZARN_DRIVE:
//   "setting" - logs in to ZARN_DRIVE_IP as admin/admin and sets the host name;
//   "stall"   - a task that never looks at the abort flag and runs for a minute.
// Each writes "driver: <mode> running" to the log once the task runs.
#include "app/mainwindow.h"
#include "common/pagework.h"
#include "core/logger_iface.h"
#include "core/records.h"
#include "core/utils.h"
#include "devicemanage/deviceconfig.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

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
            if (mode == "stall") {
                std::this_thread::sleep_for(std::chrono::seconds(60));
                return 0;
            }
            const int login = loginSwitch(ip, copy);
            return login != 0 ? login : editSwitchName(ip, copy, "core-1");
        },
        [mode](PageWorkResult<bool> &r) { ZLOG_INFO("driver: " << mode.toStdString() << " ended " << r.code); });
}

void drive()
{
    const QByteArray mode = qgetenv("ZARN_DRIVE");
    if (mode.isEmpty())
        return;
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, mode] {
        MainWindow *window = shownMainWindow();
        if (!window)
            return;
        poll->stop();
        poll->deleteLater();
        startOperation(window, mode);
    });
    poll->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(drive)
