// Entry of zarn: brings the client up in order and takes it down again.
#include "app/mainwindow.h"
#include "app/restartaftershutdown.h"
#include "app/startprivileges.h"
#include "app/update/versioninstaller.h"
#include "common/dialoglook.h"
#include "common/shownplace.h"
#include "app/updatedialog.h"
#include "app/writefailures.h"
#include "common/apptranslator.h"
#include "common/msgbox.h"
#include "common/poolwork.h"
#include "common/startuplook.h"
#include "core/boost_logger.h"
#include "core/clientfiles.h"
#include "core/clientlock.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"
#include "core/writereport.h"
#include "devicemanage/devicemanage.h"
#include "devicemanage/capturelink.h"
#include "platform/securemode.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

void zarnInitResources();

namespace {

// Self-pipe: the signal handler only writes a byte; the event loop reads it and quits.
int signalPipe[2] = {-1, -1};
// Set by the handler as well: a signal that comes while a start-up message runs its own loop ends that
// loop only, and the window must then not open.
volatile std::sig_atomic_t terminationRequested = 0;

void onTerminationSignal(int)
{
    const int saved = errno;
    terminationRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM and SIGINT end the event loop, so shutdown runs as after a normal quit.
void watchTerminationSignals(QApplication &app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ZLOG_ERROR("no pipe for the termination signals: " << std::strerror(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app]() {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        app.quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// Once the event loop is over a second signal ends the process the usual way.
void releaseTerminationSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

// A log line of main's own start-up steps, named after main wherever in this file it is written.
#define ZLOG_MAIN(severity, text)                                                                        \
    do {                                                                                                 \
        if (gLogger) {                                                                                   \
            std::ostringstream mainLogLine_;                                                             \
            mainLogLine_ << zarnlog::linePrefix(__FILE__, __LINE__, "main") << text;                     \
            gLogger->severity(mainLogLine_.str());                                                       \
        }                                                                                                \
    } while (0)

// How long the end of the event loop waits for the windows' pool tasks before it gives up on them.
constexpr int kPoolWaitMs = 3000;

// The capture program on every Ethernet adapter and zarn's link to it, from start-up to shutdown.
std::shared_ptr<CCaptureLink> capture;

// Device manager and the capture program on every Ethernet adapter; not 0 when the capture cannot
// be set up, and then no window is shown.
int startDeviceDetection()
{
    CDeviceManage::getInstance()->init();
    ZLOG_MAIN(info, "Device manage init complete");
    capture = std::make_shared<CCaptureLink>();
    if (capture->start() != 0) {
        capture.reset();
        ZLOG_MAIN(error, "Device detect, unable to init adapters");
        // Nothing is shown to the operator: standard error is where a failed start can be read.
        std::cerr << "Device detect, unable to init adapters" << std::endl;
        return -1;
    }
    ZLOG_MAIN(info, "Device detect, all devs init");
    CDeviceManage::getInstance()->setCaptureLink(capture);
    ZLOG_MAIN(info, "Device detect start");
    return 0;
}

// Closes the socket to the capture program (it ends; killed after 1 s) and joins the link's threads,
// then the device manager's threads.
void stopDeviceDetection()
{
    if (capture) {
        capture->stop();
        capture.reset();
    }
    CDeviceManage::getInstance()->shutdown();
}

// The one application translator, which the main window's language switch reloads later.
void loadTranslation()
{
    QString language, pdtType;
    CLocalConfig::getInstance()->getLanguage(language, pdtType);
    applyAppLanguage(language);
}

// What secure mode took away, names only: values may hold anything.
void logStartRestriction(const securemode::StartRestriction &restriction)
{
    if (!restriction.secure)
        return;
    std::string names;
    for (const std::string &name : restriction.droppedNames)
        names += (names.empty() ? "" : " ") + name;
    ZLOG_MAIN(info, "Secure mode: kept argv[0] only (" << restriction.droppedArguments
                        << " arguments dropped); environment dropped: " << (names.empty() ? "none" : names));
}

// A localconf.ini that exists but cannot be read leaves this run's switch list empty, and nothing is
// saved over it: the operator hears why before the window opens, rather than finding the list gone.
void reportUnreadableLocalConfig()
{
    const auto config = CLocalConfig::getInstance();
    const QString reason = config->getLocalConfError();
    if (reason.isEmpty())
        return;
    CMsgBox box(2, QCoreApplication::translate("main", "警告"),
                QCoreApplication::translate("main", "无法读取配置文件 %1：%2。本次运行未加载已保存的设备列表，"
                                                    "客户端退出前也不会写入该文件。")
                    .arg(config->localConfPath(), reason));
    box.exec();
}

// Told once, before the window: the account's own folder cannot be used, so this run saves nothing.
// Each file's later failures are not told again.
void reportUnusableClientFiles(const clientfiles::Choice &files)
{
    if (files.usable())
        return;
    const QString folder = files.folder.isEmpty() ? QStringLiteral("~/.local/share/zarn") : files.folder;
    writereport::markTold(CLocalConfig::getInstance()->localConfPath());
    // An entry that could not be moved aside has a sentence of its own, naming the entry, and so has a
    // data home whose text cannot be walked, naming it as given.
    const bool ownSentence = files.refusal == clientfiles::Refusal::Stuck
        || files.refusal == clientfiles::Refusal::UpFromMissing;
    const QString text = ownSentence
        ? files.reason()
        : QCoreApplication::translate("main", "无法使用存放客户端文件的文件夹 %1：%2。本次运行不保存任何更改"
                                              "（设备列表、语言、拓扑图、日志）。")
              .arg(folder, files.reason());
    CMsgBox box(2, QCoreApplication::translate("main", "警告"), text);
    box.exec();
}

// Entries of the account's folder that could not be used were moved aside when the folder was chosen
// and the lock taken: the operator hears which and why (the account's own file with the way to take it
// back) before the window shows the fresh files in their place. A lock file that could not be used,
// and stays, is told in the same box at every start: a second client of these files is not kept out.
void reportSetAside(const clientfiles::Choice &files, const clientlock::Take &lock)
{
    QStringList lines;
    for (const QString &line : {files.setAsideText(), lock.notKeptOut()})
        if (!line.isEmpty())
            lines << line;
    const QString text = lines.join(QLatin1Char('\n'));
    if (text.isEmpty())
        return;
    CMsgBox box(2, QCoreApplication::translate("main", "警告"), text);
    box.exec();
}

// A log folder that could not be opened, told once the application exists.
void reportLogFailure(const QString &logDir, const QString &reason)
{
    if (reason.isEmpty())
        return;
    CMsgBox box(2, QCoreApplication::translate("main", "警告"),
                QCoreApplication::translate("main", "无法在 %1 打开日志：%2。本次运行不写日志。").arg(logDir, reason));
    box.exec();
}

// Another client holds the lock of these client files: the operator hears so in the language those files
// give, and the start ends having read only that language, written nothing and opened no log (the other
// client's log is written by that client alone).
int tellAlreadyRunning(int &argc, char **argv, const QString &installRoot, const clientlock::Take &lock)
{
    std::cerr << "zarn already runs with the client files in " << QFile::encodeName(lock.path).constData()
              << (lock.holder > 0 ? " (process " + std::to_string(lock.holder) + ")" : std::string())
              << ": not started again" << std::endl;
    QApplication app(argc, argv);
    zarnInitResources();
    loadStartupFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/res/font"));
    loadStartupStyleSheet(app);
    dialoglook::keepWindowsOnScreen();
    applyAppLanguage(CLocalConfig::storedLanguage(installRoot));
    const QString text = lock.holder > 0
        ? QCoreApplication::translate("main", "客户端已在运行，使用同一组客户端文件（进程 %1）。请使用该窗口，或先将其关闭。")
              .arg(lock.holder)
        : QCoreApplication::translate("main", "客户端已在运行，使用同一组客户端文件。请使用该窗口，或先将其关闭。");
    CMsgBox box(2, QCoreApplication::translate("main", "提示"), text);
    box.exec();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything reads the environment or the command line: with the capture capabilities they
    // are another user's input.
    const securemode::StartRestriction restriction = securemode::restrictStart(argc, argv);
    // Next, while main is the only thread: a root run's home and groups, and any capability a client
    // file still carries dropped, so no plugin, engine module, font or driver ever runs with one.
    if (!startprivileges::settle())
        return 1;

    // Once, before any thread: libcurl's global state is not thread-safe to set up.
    curl_global_init(CURL_GLOBAL_ALL);

    // Where this account keeps its files, chosen once before the log opens: an account that owns the
    // installation root (or root) keeps them where they always were, any other in a folder of its own.
    const QString installRoot = clientfiles::programRoot();
    const clientfiles::Account account = clientfiles::processAccount();
    clientfiles::Choice files = clientfiles::choose(installRoot, account);
    clientfiles::setCurrent(files);

    // One client per folder of client files, decided before anything is read, saved, sent or listened
    // for: a second client of the same localconf.ini would save its list over this one's. A folder that
    // cannot be used saves nothing, so it takes no lock. In the account's own folder a lock file that is
    // not the account's is moved aside with the folder's other entries, and told with them.
    clientlock::Take lock;
    if (files.usable()) {
        lock = clientlock::take(clientfiles::settingsFolder(installRoot), files.ownsRoot ? nullptr : &account);
        if (lock.result == clientlock::Result::HeldByAnother)
            return tellAlreadyRunning(argc, argv, installRoot, lock);
        if (!lock.setAside.isEmpty()) {
            files.setAside += lock.setAside;
            clientfiles::setCurrent(files);
        }
    }

    // The log lies under the folder the process was started in (or the account's own folder), not under
    // the program folder.
    const std::string logDir = QFile::encodeName(clientfiles::workFolder() + QStringLiteral("/log")).toStdString();
    QString logFailure;
    if (files.usable()) {
        gLogger = new boost_logger(logDir);
        try {
            gLogger->init();
        } catch (const std::exception &e) {
            // The client runs on without a log rather than not at all.
            std::cerr << "cannot open the log in " << logDir << ": " << e.what() << std::endl;
            logFailure = QString::fromLocal8Bit(e.what());
            delete gLogger;
            gLogger = nullptr;
        }
    } else {
        std::cerr << clientfiles::describe(files, installRoot).toStdString() << std::endl;
    }
    if (gLogger)
        gLogger->set_level(0);
    ZLOG_MAIN(info, clientfiles::describe(files, installRoot).toStdString());
    logStartRestriction(restriction);
    startprivileges::logOutcome();
    if (lock.result == clientlock::Result::Taken)
        ZLOG_MAIN(info, "the only client of these files: " << lock.path.toStdString() << " locked");
    // Some file systems (network ones among them) refuse the lock: the client runs as it did before. A
    // file at the name that is not one the lock may use is told on screen as well.
    else if (files.usable())
        ZLOG_MAIN(warn, "cannot lock " << lock.path.toStdString() << " (" << lock.reason.toStdString()
                                       << "): started without it, so a second client of these files is not kept out");

    // Chromium refuses to run its sandbox as root; the web view needs shared GL contexts.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    int result = -1;
    {
        QApplication app(argc, argv);
        zarnInitResources();
        watchTerminationSignals(app);
        // A failed save of the client's own files is told on the GUI thread, whichever thread saved.
        writefailures::showOn(&app);

        // An update cut short (a crash, a power cut) is put right before anything reads the root.
        QStringList notPutRight;
        const VersionInstaller::Recovery repair =
            VersionInstaller::recoverAtStart(QFileInfo(QCoreApplication::applicationDirPath()).absolutePath(), &notPutRight);

        CLocalConfig::getInstance();
        ZLOG_INFO("LOCAL CONFIG INIT");

        if (startDeviceDetection() == 0) {
            loadStartupFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/res/font"));
            ZLOG_INFO("Loading font file");

            loadStartupStyleSheet(app);
            ZLOG_INFO("Loading qss, set style sheet.");
            // Every window, the boxes before the main window's included, inside a small screen.
            dialoglook::keepWindowsOnScreen();

            // What a window manager reports of a window's place is checked against the X server.
            shownplace::follow();
            loadTranslation();
            writefailures::showLogFailuresOn(&app);
            reportUnusableClientFiles(files);
            reportSetAside(files, lock);
            reportLogFailure(QFile::decodeName(QByteArray::fromStdString(logDir)), logFailure);
            reportUnreadableLocalConfig();
            // Told once, now, rather than only when an update is tried and refused for it.
            if (repair == VersionInstaller::Unfinished)
                UpdateDialog::reportUnfinishedRepair(notPutRight);
            if (terminationRequested) {
                // Asked to end before the window opened: it never opens, and the client ends as after a quit.
                ZLOG_MAIN(info, "termination asked for before the main window opened");
                result = 0;
            } else {
                MainWindow window;
                ZLOG_INFO("TAMO Client mainwindow init.");
                window.show();
                result = app.exec();
                // A pool task may be inside a transfer to a switch that no longer answers, or wait for a
                // switch a pass is logging in to: both give up now rather than hold the exit.
                abortPoolWork();
                CDeviceManage::getInstance()->stopPasses();
            }
        }
        releaseTerminationSignals();
        // The device manager and the capture go only once no pool task can still use them; a task that
        // does not end in time is not waited for (its libcurl state stays as it is, hence no cleanup).
        if (!waitForPoolWork(kPoolWaitMs)) {
            ZLOG_MAIN(error, "the client ends with pool tasks still running");
            // The capture and the manager still run beside those tasks: a new client started now would
            // meet them (the adapters, the alarm port, localconf.ini), so none is started.
            restartaftershutdown::dropRequested("the client ends with pool tasks still running");
            if (gLogger)
                gLogger->stop();
            std::cout.flush();
            ::_exit(result);
        }
        stopDeviceDetection();
        ZLOG_MAIN(info, "capture and device manager stopped");
        // Nothing of this client saves any more: the client a restart starts must find the lock free, and
        // no later start names this one's pid.
        clientlock::end();
        // The new client starts only now: the alarm port is closed and no thread of ours is left.
        restartaftershutdown::startRequested();
        writefailures::showOn(nullptr);
        writefailures::showLogFailuresOn(nullptr);
    }

    // Last: everything that may still log has stopped.
    if (gLogger)
        gLogger->stop();
    curl_global_cleanup();
    return result;
}
