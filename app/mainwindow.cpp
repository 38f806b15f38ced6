// The client's main window: title bar, page switching, language switch, help and window buttons.
#include "app/mainwindow.h"

#include "app/aboutdlg.h"
#include "app/brandpicture.h"
#include "app/updatedialog.h"

#include "alarm/alarmdock.h"
#include "alarm/alarmmanage.h"
#include "alarm/alarmpage.h"
#include "alarm/server.h"
#include "core/logger_iface.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/devicetable.h"
#include "devicepage/devinfodlg.h"
#include "devicepage/onlinedevdlg.h"
#include "app/restartaftershutdown.h"
#include "swconfig/swwebopen.h"
#include "common/apptranslator.h"
#include "common/dialoglook.h"
#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/localconfig.h"
#include "topo/toposcene.h"
#include "topo/topoview.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QGridLayout>
#include <QScrollBar>
#include <QTimer>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString zhCn = QStringLiteral("zh-cn");
const QString enUs = QStringLiteral("en-us");
// How soon an ended capture program is told.
constexpr int kCaptureWatchMs = 1000;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : FramelessMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);

    std::shared_ptr<CLocalConfig> config = CLocalConfig::getInstance();
    config->getLanguage(m_language, m_pdtType);
    qDebug().noquote() << "lang " + m_language + ", company:" + m_pdtType;
    config->getBrandInfo(m_iconPath, m_logoPath, m_copyrights);
    qDebug().noquote() << "icon: " + m_iconPath + ", logo:" + m_logoPath + ", rights: " + m_copyrights;
    config->getVersionInfo(QStringLiteral("Client version"), m_clientVersion);
    qDebug().noquote() << "Version: " + m_clientVersion;

    setWindowIcon(QIcon(brandpicture::load(m_iconPath, QStringLiteral(":res/images/ProgramIcon.ico"))));

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // On a screen smaller than the form (a 1024x600 netbook or projector) the window opens at the
    // screen's available size with every title-bar button on it; its pages scroll what does not fit.
    const QSize form(1440, 800);
    setMinimumSize(form);
    if (QScreen *screen = this->screen()) {
        const QSize fitted = form.boundedTo(screen->availableGeometry().size());
        setMinimumSize(fitted);
        resize(fitted);
        move(openingPosition(screen->geometry(), screen->availableGeometry(), size()));
    }
    show();
    // Every other window the client opens keeps to the screen likewise.
    dialoglook::keepWindowsOnScreen();
    if (QWindow *handle = windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &MainWindow::followScreen);
        followScreen(handle->screen());
    }

    createMenus();
    createPages();
    createAlarmDock();

    registerEventInfoMetaType();
    std::shared_ptr<CAlarmManage> alarms = CAlarmManage::getInstance();
    alarms->m_alarmCallback = [this](tagEventInfo &alarm) { onAlarmEvent(alarm); };
    alarms->forgetNotice();
    // Only managed switches may report alarms: anyone else on the network could fill the list.
    alarms->m_senderCheck = [](const std::string &ip) {
        return CDeviceManage::getInstance()->isManagedAddress(ip);
    };
    startAlarmListener();
    // Returns at once: the table fills itself once the device manager has logged in to the saved switches.
    m_deviceTable->startInitialLoad();

    qRegisterMetaType<QVariant>("QVariant");
    watchCapture();

    showMaximized();
    ui->max_btn->setIcon(QIcon(QStringLiteral(":res/images/fullscreen.png")));
    fitTitleBar();
    // And once more when the window has its final size and the fonts and styles their final say.
    QTimer::singleShot(0, this, &MainWindow::fitTitleBar);
}

// One line for each command that went out after the operator was told it was not confirmed, naming
// the command and its device where the link still knows them.
QString MainWindow::lateSentText(uint64_t told, uint64_t now)
{
    using Late = CDeviceManage::LateCommand;
    QStringList lines;
    uint64_t named = 0;
    for (const Late &late : CDeviceManage::getInstance()->lateSentCommandsAfter(told)) {
        if (late.number > now || late.kind == Late::Unknown || late.device.empty())
            continue;
        const QString kind = late.kind == Late::NetworkSettings ? tr("网络设置") : tr("密码修改");
        lines << tr("采集程序的应答迟到：\n发往设备 %1 的%2命令曾提示未确认发送，实际已发出。")
                     .arg(QString::fromStdString(late.device), kind);
        ++named;
    }
    // Those the link no longer knows: one line for them all.
    if (named < now - told)
        lines << tr("采集程序的应答迟到：一条提示为未确认发送的二层命令实际已发出。");
    return lines.join(QLatin1Char('\n'));
}

void MainWindow::watchCapture()
{
    // The capture program can end while the window is up (killed, crashed), or fall silent (stopped
    // by a signal, stuck): the log says so, and the operator hears it once, rather than finding the
    // device list empty and the commands failing. A silent program that speaks again may fall silent
    // again later, and is told again then.
    auto *watch = new QTimer(this);
    watch->setObjectName(QStringLiteral("captureWatch"));
    watch->setInterval(kCaptureWatchMs);
    using State = CDeviceManage::CaptureState;
    connect(watch, &QTimer::timeout, this, [this, watch, told = State::Running, lateTold = uint64_t(0)]() mutable {
        // A command the operator was told had not been confirmed did go out (its answer came late):
        // he may be about to give it again, or have given another.
        const uint64_t late = CDeviceManage::getInstance()->lateSentCommands();
        if (late > lateTold)
            showFailureToast(this, lateSentText(lateTold, late));
        lateTold = late;
        const State state = CDeviceManage::getInstance()->captureState();
        if (state == told)
            return;
        told = state;
        if (state == State::Running)
            return;
        if (state == State::Ended)
            watch->stop();
        showFailureToast(this, COnlinedevDlg::discoveryStoppedText(state));
    });
    watch->start();
}

MainWindow::~MainWindow()
{
    releaseAlarmServer();
    // No listener runs any more: nothing calls back into this window.
    CAlarmManage::getInstance()->m_alarmCallback = nullptr;
    delete m_deviceTable;
    m_deviceTable = nullptr;
    delete m_alarmDock;
    m_alarmDock = nullptr;
    delete ui;
}

void MainWindow::createMenus()
{
    showLogo();

    connect(ui->topo_btn, &QToolButton::clicked, this, &MainWindow::onOpenTopoPage);
    connect(ui->dev_btn, &QToolButton::clicked, this, &MainWindow::onOpenDevicePage);
    connect(ui->alarm_btn, &QToolButton::clicked, this, &MainWindow::onOpenAlarmPage);

    ui->setting_btn->setIcon(QIcon(QStringLiteral(":res/images/config.png")));
    ui->setting_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *settingMenu = new QMenu(ui->setting_btn);
    m_importAction = settingMenu->addAction(tr("导入配置"));
    m_exportAction = settingMenu->addAction(tr("导出配置"));
    connect(m_importAction, &QAction::triggered, this, &MainWindow::onOpenImportConfig);
    connect(m_exportAction, &QAction::triggered, this, &MainWindow::onOpenExportConfig);
    ui->setting_btn->setMenu(settingMenu);

    ui->language_btn->setIcon(QIcon(QStringLiteral(":res/images/language.png")));
    ui->language_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *languageMenu = new QMenu(ui->language_btn);
    // Each action carries its LANGUAGE value: the texts are translated and must never decide.
    m_zhAction = languageMenu->addAction(tr("简体中文"));
    m_zhAction->setData(zhCn);
    m_enAction = languageMenu->addAction(tr("English (US)"));
    m_enAction->setData(enUs);
    connect(languageMenu, &QMenu::triggered, this, &MainWindow::onLanguageMenuTriggered);
    ui->language_btn->setMenu(languageMenu);
    for (QAction *action : {m_zhAction, m_enAction}) {
        if (action->data().toString() == m_language) {
            languageMenu->setActiveAction(action);
            ui->language_btn->setText(action->text());
        }
    }

    ui->about_btn->setIcon(QIcon(QStringLiteral(":res/images/about.png")));
    ui->about_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->help_btn->setIcon(QIcon(QStringLiteral(":res/images/help.png")));
    ui->help_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(ui->about_btn, &QToolButton::clicked, this, &MainWindow::onOpenAbout);
    connect(ui->help_btn, &QToolButton::clicked, this, &MainWindow::onOpenHelp);

    ui->min_btn->setIcon(QIcon(QStringLiteral(":res/images/minimum.png")));
    ui->max_btn->setIcon(QIcon(QStringLiteral(":res/images/fullscreen_recover.png")));
    ui->close_btn->setIcon(QIcon(QStringLiteral(":res/images/close.png")));
    for (QToolButton *button : {ui->min_btn, ui->max_btn, ui->close_btn})
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(ui->min_btn, &QToolButton::clicked, this, &MainWindow::onClickMinimun);
    connect(ui->max_btn, &QToolButton::clicked, this, &MainWindow::onClickMaximun);
    connect(ui->close_btn, &QToolButton::clicked, this, &MainWindow::onClickClose);

    for (QToolButton *button : {ui->setting_btn, ui->language_btn, ui->about_btn, ui->help_btn, ui->min_btn,
                                ui->max_btn, ui->close_btn})
        button->setIconSize(QSize(24, 24));

    setTitleBar(ui->titleBar);
}

void MainWindow::createPages()
{
    // The device table goes into device_page, the topology view into topo_page and the alarm page
    // into alarm_page, each in a layout without margins.

    m_deviceTable = new CDeviceTable(this);
    auto *deviceLayout = new QVBoxLayout(ui->device_page);
    deviceLayout->setSpacing(0);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    deviceLayout->addWidget(m_deviceTable);

    // The one topology scene, shown by the topology page; the scene grows when a tree needs more room.
    m_topoScene = new CTopoScene;
    m_topoScene->setParent(this);
    m_topoScene->setSceneRect(CTopoScene::kBaseRect);
    connect(m_topoScene, &CTopoScene::topoItemSelected, this, &MainWindow::topoItemSelected);
    m_topoView = new CTopoView;
    m_topoView->setScene(m_topoScene);
    m_topoView->setBackgroundBrush(QBrush(QColor(0, 0, 0, 25)));
    m_topoView->horizontalScrollBar()->setValue(0);
    m_topoView->verticalScrollBar()->setValue(0);
    auto *topoLayout = new QGridLayout(ui->topo_page);
    topoLayout->setContentsMargins(0, 0, 0, 0);
    topoLayout->setSpacing(0);
    topoLayout->addWidget(m_topoView);
    connect(m_topoScene, &CTopoScene::focus_item, m_topoView, &CTopoView::onFocusItem);
    connect(m_topoScene, &CTopoScene::hideSubNode, m_topoView, &CTopoView::onHideTopoItem);
    connect(m_topoScene, &CTopoScene::sig_select_root, m_topoView, &CTopoView::onSelectRoot);
    connect(m_topoScene, &CTopoScene::open_devinfo_dlg, this, &MainWindow::onOpenDevinfoDlg);
    connect(m_topoScene, &CTopoScene::open_remote_cfg, this, &MainWindow::onOpenRemoteCfg);

    m_alarmPage = new CAlarmPage;
    auto *alarmLayout = new QVBoxLayout(ui->alarm_page);
    alarmLayout->setSpacing(0);
    alarmLayout->setContentsMargins(0, 0, 0, 0);
    alarmLayout->addWidget(m_alarmPage);
    connect(this, &MainWindow::recvAlarmSig, m_alarmPage, &CAlarmPage::onRecvAlarm);

    ui->stackedWidget->setCurrentIndex(0);
    for (QToolButton *button : {ui->topo_btn, ui->dev_btn, ui->alarm_btn})
        button->setCheckable(true);
    ui->dev_btn->setChecked(true);
}

void MainWindow::createAlarmDock()
{
    // The alarm dock sits in the bottom dock area.
    m_alarmDock = new CAlarmDock(window());
    connect(m_alarmDock, &CAlarmDock::alarmDockMax, this, &MainWindow::onOpenAlarmPage);
    connect(this, &MainWindow::recvAlarmSig, m_alarmDock, &CAlarmDock::onRecvAlarm);
    // Either view may delete every alarm; the other must not go on showing them.
    if (m_alarmPage != nullptr) {
        connect(m_alarmDock, &CAlarmDock::alarmsCleared, m_alarmPage, &CAlarmPage::refreshTable);
        connect(m_alarmPage, &CAlarmPage::alarmsCleared, m_alarmDock, &CAlarmDock::onAlarmsCleared);
    }
    addDockWidget(Qt::BottomDockWidgetArea, m_alarmDock);
    m_alarmDock->show();
}

void MainWindow::startAlarmListener()
{
    try {
        m_alarmServer = new http::server::server("0.0.0.0", "8091", ".");
        m_alarmServer->run();
    } catch (const std::exception &e) {
        ZLOG_ERROR("Alarm listener cannot start on 0.0.0.0:8091: " << e.what()
                                                                     << "; alarms from the switches are off.");
        delete m_alarmServer;
        m_alarmServer = nullptr;
        m_alarmDock->showNotice(tr("告警接收未启动：端口 8091 不可用，收不到交换机告警"));
    }
}

void MainWindow::releaseAlarmServer()
{
    if (!m_alarmServer)
        return;
    m_alarmServer->stop();
    delete m_alarmServer;
    m_alarmServer = nullptr;
}

void MainWindow::onAlarmEvent(tagEventInfo &alarm)
{
    Q_UNUSED(alarm);
    // A signal per alarm would cost a wake-up of the GUI thread and a queued call per view for each
    // one; in a flood the views take thousands at once instead. The views take alarms a while after
    // they are told (a tenth of a second apart at most), so the store, not the delivery of this
    // signal, says when the next alarm needs telling.
    if (!CAlarmManage::getInstance()->claimNotice())
        return;
    QMetaObject::invokeMethod(
        this, [this] { emit recvAlarmSig(QVariant()); }, Qt::QueuedConnection);
}

void MainWindow::retranslatePages()
{
    // A language change reaches the device table, the topology page, the alarm page and the alarm dock,
    // in this order.
    if (m_deviceTable)
        m_deviceTable->retranslateUi();
    if (m_topoView)
        m_topoView->retranslateUi();
    if (m_alarmPage)
        m_alarmPage->retranslateUi();
    if (m_alarmDock)
        m_alarmDock->retranslateUi();
}

void MainWindow::showLogo()
{
    const QPixmap logo = brandpicture::load(m_logoPath, QStringLiteral(":/res/images/logo.png"));
    ui->logo_lbl->setPixmap(logo.scaled(ui->logo_lbl->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void MainWindow::checkPageButton(int index)
{
    ui->topo_btn->setChecked(index == 1);
    ui->dev_btn->setChecked(index == 0);
    ui->alarm_btn->setChecked(index == 2);
    ui->stackedWidget->setCurrentIndex(index);
}

void MainWindow::onOpenTopoPage()
{
    checkPageButton(1);
    m_topoView->openTopoPage();
}

void MainWindow::onOpenDevicePage()
{
    checkPageButton(0);
}

void MainWindow::onOpenAlarmPage()
{
    checkPageButton(2);
}

void MainWindow::onOpenHelp()
{
    QString path;
    if (m_language == zhCn)
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/TAMO-UserGuide-CN.pdf");
    else if (m_language == enUs)
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/TAMO-UserGuide-EN.pdf");
    const bool opened = !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    zarnlog::printLine(opened ? "ret 1" : "ret 0");
}

void MainWindow::onClickMinimun()
{
    showMinimized();
}

void MainWindow::onClickMaximun()
{
    if (isMaximized()) {
        showNormal();
        ui->max_btn->setIcon(QIcon(QStringLiteral(":res/images/fullscreen_recover.png")));
    } else {
        showMaximized();
        ui->max_btn->setIcon(QIcon(QStringLiteral(":res/images/fullscreen.png")));
    }
}

void MainWindow::onClickClose()
{
    close();
}

QString MainWindow::shownLanguage() const
{
    // An unknown LANGUAGE loads no translation: the source texts, which are Chinese, show.
    return m_language == enUs ? enUs : zhCn;
}

void MainWindow::onLanguageMenuTriggered(QAction *action)
{
    m_languageText = action->text();
    qDebug().noquote() << "this action is " + m_languageText;

    const QString language = action->data().toString();
    if (language == shownLanguage()) {
        CMsgBox box(2, tr("警告"), tr("所选语言与当前客户端语言相同，无需切换"));
        box.exec();
        return;
    }
    if (language != zhCn && language != enUs) {
        CMsgBox box(2, tr("警告"), tr("未知语言选项"));
        box.exec();
        return;
    }
    applyAppLanguage(language);
    m_language = language;
    // The window speaks the new language for this session either way. A failed save is told by the
    // report of the client's own files (once until a save succeeds, naming the file and the reason):
    // the next start will not speak it.
    CLocalConfig::getInstance()->setLanguage(language);
}

void MainWindow::changeEvent(QEvent *e)
{
    FramelessMainWindow::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    for (QAction *action : {m_zhAction, m_enAction}) {
        if (action && action->data().toString() == m_language)
            ui->language_btn->setText(action->text());
    }
    showLogo();
    if (m_importAction)
        m_importAction->setText(tr("导入配置"));
    if (m_exportAction)
        m_exportAction->setText(tr("导出配置"));
    retranslatePages();
    fitTitleBar();
}

void MainWindow::resizeEvent(QResizeEvent *e)
{
    FramelessMainWindow::resizeEvent(e);
    fitTitleBar();
}

void MainWindow::followScreen(QScreen *screen)
{
    disconnect(m_screenWatch);
    if (!screen)
        return;
    m_screenWatch = connect(screen, &QScreen::availableGeometryChanged, this, [this, screen] { boundToScreen(screen); });
    boundToScreen(screen);
}

void MainWindow::boundToScreen(QScreen *screen)
{
    const QRect room = screen->availableGeometry();
    const QSize fitted = QSize(1440, 800).boundedTo(room.size());
    if (minimumSize() != fitted)
        setMinimumSize(fitted);
    if (isFullScreen() || isMinimized())
        return;
    // A maximised window is the window manager's to fit; where there is none, this does it.
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room.size()));
    const QRect frame = frameGeometry();
    const QPoint inside(qMax(room.left(), qMin(frame.x(), room.right() + 1 - frame.width())),
                        qMax(room.top(), qMin(frame.y(), room.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft())
        move(inside);
}

void MainWindow::fitTitleBar()
{
    // A title bar narrower than its texts (a small screen, a language with longer words) cuts none of
    // them: first the menu, about and help buttons show their icons alone and say their names in a
    // tooltip, then the product name beside the logo goes. The page buttons and the window's own keep
    // their look.
    //
    // Whether the texts are whole as the bar lays them out at its width now, not whether the bar's
    // preferred width (its spacers' and page buttons' room to grow included) is below it: a bar with room
    // for every text keeps them. The window's own width is the bar's (it spans the window), and is
    // already the new one while the bar has yet to follow a resize.
    QLayout *bar = ui->titleBar->layout();
    const auto fits = [&] {
        if (ui->titleBar->width() != width())
            ui->titleBar->resize(width(), ui->titleBar->height());
        bar->invalidate();
        bar->activate();
        for (QToolButton *button : ui->titleBar->findChildren<QToolButton *>()) {
            if (!button->isHidden() && button->toolButtonStyle() != Qt::ToolButtonIconOnly
                && button->width() < button->sizeHint().width())
                return false;
        }
        return ui->name_lbl->isHidden() || ui->name_lbl->width() >= ui->name_lbl->sizeHint().width();
    };
    const QList<QToolButton *> shortened{ui->language_btn, ui->setting_btn, ui->about_btn, ui->help_btn};
    const auto shorten = [&](bool iconsOnly) {
        for (QToolButton *button : shortened) {
            button->setToolButtonStyle(iconsOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            button->setToolTip(iconsOnly ? button->text() : QString());
        }
    };
    shorten(false);
    ui->name_lbl->show();
    if (!fits()) {
        shorten(true);
        if (!fits())
            ui->name_lbl->hide();
    }
    // Laid out now as decided, not at the next pass of the event loop.
    bar->invalidate();
    bar->activate();
}

// The dialogs of the title bar's about button and configuration menu.

void MainWindow::onOpenAbout()
{
    // An updater at work is what the operator comes back to: it shows instead of a second offer.
    if (UpdateDialog::raiseBusy())
        return;
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    QString version;
    CLocalConfig::getInstance()->getVersionInfo(QStringLiteral("Exterior version"), version);
    CAboutDlg about(tr("关于"), tr("轻管理交换机管理软件"), version, m_pdtType, m_logoPath, m_copyrights);
    m_about = &about;
    about.exec();
}

void MainWindow::onOpenImportConfig()
{
    auto *dlg = new CCommonDlg(1, QString());
    connect(dlg, &CCommonDlg::import_cfg_sig, this, &MainWindow::import_cfg_restart);
    dlg->exec();
}

void MainWindow::onOpenExportConfig()
{
    auto *dlg = new CCommonDlg(2, QString());
    dlg->exec();
}

QPoint MainWindow::openingPosition(const QRect &screen, const QRect &available, const QSize &size)
{
    const QPoint centred(screen.x() + (screen.width() - size.width()) / 2,
                         screen.y() + (screen.height() - size.height()) / 2);
    return QPoint(qBound(available.left(), centred.x(), qMax(available.left(), available.right() + 1 - size.width())),
                  qBound(available.top(), centred.y(), qMax(available.top(), available.bottom() + 1 - size.height())));
}

void MainWindow::import_cfg_restart()
{
    releaseAlarmServer();
    // The new instance starts only once this one has shut down (app/restartaftershutdown.h); what can
    // be known now is checked now, so the operator still hears of a program that cannot start.
    const QString program = QCoreApplication::applicationFilePath();
    const QFileInfo info(program);
    if (info.isFile() && info.isExecutable()) {
        restartaftershutdown::LogLines lines;
        lines.recorded = QStringLiteral("client starts again after a configuration import once it has shut down: ");
        lines.started = QStringLiteral("client started again after a configuration import: ");
        lines.failed = QStringLiteral("client could not be started again after a configuration import: ");
        restartaftershutdown::request(program, QDir::currentPath(), lines);
    } else {
        ZLOG_ERROR("client could not be started again after a configuration import: " << program.toStdString());
        CMsgBox box(2, tr("警告"), tr("客户端重启失败，请手动启动客户端。"));
        box.exec();
    }
    QCoreApplication::quit();
}

void MainWindow::onOpenDevinfoDlg(QString dev_ip)
{
    auto *dlg = new CDevinfoDlg(dev_ip);
    dlg->setModal(true);
    dlg->show();
    // The window covers itself with its own busy overlay while the load runs.
    if (!dlg->m_loadTimer->isActive())
        dlg->m_loadTimer->start(0);
    // Centred on this window, inside the screen and no larger than it.
    dialoglook::fitToScreen(dlg, this);
    qDebug().noquote() << QStringLiteral("info window at %1, %2, %3 x %4")
                              .arg(dlg->x()).arg(dlg->y()).arg(dlg->width()).arg(dlg->height());
}

void MainWindow::onOpenRemoteCfg(QString dev_ip)
{
    // The same opener as the device table's web button.
    openSwitchWeb(dev_ip);
}

void MainWindow::topoItemSelected(TopoBaseItem *)
{
    // The scene declares the selection signal but no item selection exists yet: nothing to follow.
}
