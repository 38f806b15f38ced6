// The configuration window of one managed switch.
#include "swconfig/configdlg.h"
#include "swconfig/subconfdlg.h"

#include "common/dialoglook.h"
#include "common/shownplace.h"
#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "common/waiting.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configpagetable.h"
#include "swconfig/navitreeitem.h"
#include "ui_configdialog.h"

#include <QHeaderView>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent>

namespace {

// A switch that answered is not offline: the operator is told what it said, so a refused password
// leads to a new login rather than to the cable.
QString pageLoadFailureText(int code)
{
    if (code == RC_NETWORK)
        return QCoreApplication::translate("CConfigDlg", "当前设备已离线，请检查网络连接");
    return resultCodeText(code);
}

struct NaviGroup {
    const char *caption;
    const char *icon;
    int first;
    int last;
};

const NaviGroup kGroups[] = {
    {QT_TRANSLATE_NOOP("CConfigDlg", "系统管理"), ":/res/images/system.png", PAGE_USER, PAGE_ONVIF},
    {QT_TRANSLATE_NOOP("CConfigDlg", "交换机配置"), ":/res/images/swconfig.png", PAGE_FLOW, PAGE_TRUNK},
    {"QOS", ":/res/images/qos.png", PAGE_CAR, PAGE_STORM},
    {"POE", ":/res/images/poe.png", PAGE_POE, PAGE_POE},
};

} // namespace

CConfigDlg::CConfigDlg(QString ip)
    : QDialog(nullptr)
    , ui(new Ui::configDialog)
    , m_ip(std::move(ip))
    , m_pages(PAGE_COUNT)
    , m_loaded(PAGE_COUNT)
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl);
    setAttribute(Qt::WA_DeleteOnClose);

    // The white close picture needs a dark strip behind it: the window's title takes the blue strip every
    // other dialog has, flush with the window's edges (the body keeps its margins).
    ui->titleWidget->setStyleSheet(dialoglook::titleStrip());
    dialoglook::closeButton(ui->close_btn, 34, 30);
    ui->title_lbl->setText(tr("系统配置:") + m_ip);

    for (const CONFIG_PAGE_ROW_S &row : configPageTable()) {
        if (row.id >= 0 && row.id < PAGE_COUNT)
            m_pages[row.id] = row.make(this);
    }
    initNaviTree();
    for (const auto &p : m_pages) {
        if (p)
            p->build();
    }

    // On a screen lower or narrower than the window the page scrolls; the title and the page tree stay.
    m_pageArea = dialoglook::scrollBody(ui->stackedWidget);

    connect(ui->close_btn, &QToolButton::clicked, this, &CConfigDlg::on_confdlg_close);
    m_loadTimer = new QTimer(this);
    connect(m_loadTimer, &QTimer::timeout, this, &CConfigDlg::onTimerLoadData);

    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(m_ip.toStdString(), &dev);
    m_authInfo = dev.auth;
    m_openedAuth = dev.auth;
}

CConfigDlg::~CConfigDlg()
{
    CDeviceManage::getInstance()->handBackAuth(m_ip.toStdString(), m_authInfo, changedLogin(m_openedAuth, m_authInfo));
    delete m_waiting.data();
    m_pages.clear();
    delete ui;
}

CConfigDlg *CConfigDlg::openConfigDlg(const QString &ip, QWidget *over)
{
    // Its lists and overlays, and those of its sub-dialogs, are placed from where Qt holds it stands.
    shownplace::follow();
    auto *dlg = new CConfigDlg(ip);
    dlg->setModal(true);
    dlg->show();
    dlg->showPageInfo(PAGE_USER);
    // At its size with the first page in it, and placed, before its overlay shows: the overlay is
    // centred on the window where it stands then.
    dlg->layout()->activate();
    // Centred on the main window, but never past its screen's edges (a 1024x600 screen is smaller
    // than the window's form): at worst at the screen's top left, no larger than it, pages scrolling.
    dialoglook::fitToScreen(dlg, over);
    // The port list's read shares this overlay: one spinner.
    dlg->m_waiting = CWaiting::hold(dlg);
    if (!dlg->m_loadTimer->isActive())
        dlg->m_loadTimer->start(0);
    return dlg;
}

void CConfigDlg::initNaviTree()
{
    QTreeWidget *tree = ui->treeWidget;
    tree->header()->setSectionsClickable(false);
    tree->header()->setVisible(false);
    tree->setIconSize(QSize(32, 32));
    tree->setRootIsDecorated(true);
    tree->setSortingEnabled(false);
    tree->setFrameShape(QFrame::NoFrame);

    const std::vector<CONFIG_PAGE_ROW_S> &rows = configPageTable();
    for (const NaviGroup &group : kGroups) {
        CNaviTreeItem *groupItem = nullptr;
        for (const CONFIG_PAGE_ROW_S &row : rows) {
            if (row.id < group.first || row.id > group.last || !m_pages[row.id])
                continue;
            if (!groupItem) {
                groupItem = new CNaviTreeItem(tree, tr(group.caption), 0);
                groupItem->setIcon(0, QIcon(group.icon));
            }
            new CNaviTreeItem(groupItem, tr(row.caption), row.id);
        }
    }
    if (QTreeWidgetItem *first = tree->topLevelItem(0)) {
        tree->setCurrentItem(first);
        first->setExpanded(true);
        if (first->childCount() > 0)
            tree->setCurrentItem(first->child(0));
    }
    connect(tree, &QTreeWidget::itemClicked, this, &CConfigDlg::treeWidgetItemChanged);
}

CConfigPage *CConfigDlg::page(int id) const
{
    return id >= 0 && id < PAGE_COUNT ? m_pages[id].get() : nullptr;
}

namespace {

// Pool thread: the switch's ports by name (the first of a repeated name stays).
int loadPortList(const std::string &ip, SW_AUTH_INFO_S &auth, std::map<QString, PORT_INFO_S> &out)
{
    std::vector<PORT_INFO_S> ports;
    const int rc = getSwitchPortList(ip, auth, &ports);
    for (const PORT_INFO_S &port : ports)
        out.emplace(QString::fromStdString(port.PortName), port);
    return rc;
}

} // namespace

void CConfigDlg::onTimerLoadData()
{
    m_loadTimer->stop();
    runSwitchWork<std::map<QString, PORT_INFO_S>>(
        &loadPortList, [this](PageWorkResult<std::map<QString, PORT_INFO_S>> &r) {
            // A refusal of the credentials never reaches here: the gate told it and offered a login, and
            // the dialogs that need the map read it again before they open (withPortMap).
            if (r.code != 0)
                qDebug("configuration window %s: port list not read (%d)", qPrintable(m_ip), r.code);
            m_portMap = std::move(r.data);
            m_portMapRead = r.code == 0;
            if (m_waiting)
                m_waiting->finish();
            // A switch that did not answer, or answered the port list with an error, would leave pages
            // that name ports empty or wrong (a mirror group without ports): the window says so and
            // closes, as a page load that failed closes it. A client that quits tells nobody.
            if (r.code != 0 && !transferabort::applicationAborted()) {
                if (r.code == RC_NETWORK)
                    m_authInfo.loginState = 0;
                CMsgBox box(2, tr("提示"), tr("无法读取交换机的端口列表。"));
                box.exec();
                close();
            }
        },
        [this] {
            if (m_waiting)
                m_waiting->finish();
        });
}

void CConfigDlg::withPortMap(std::function<void()> open)
{
    if (m_portMapRead) {
        open();
        return;
    }
    runSwitchWork<std::map<QString, PORT_INFO_S>>(
        &loadPortList, [this, open = std::move(open)](PageWorkResult<std::map<QString, PORT_INFO_S>> &r) {
            if (r.code != 0) {
                qDebug("configuration window %s: port list not read again (%d)", qPrintable(m_ip), r.code);
                showFailureToast(this);
                return;
            }
            m_portMap = std::move(r.data);
            m_portMapRead = true;
            open();
        });
}

void CConfigDlg::loadPageData(int page, std::function<void(int)> then)
{
    CConfigPage *p = this->page(page);
    const ConfigPageLoader loader = p ? p->loader() : ConfigPageLoader();
    if (!loader) {
        then(0);
        return;
    }
    if (!passGate()) {
        then(RC_WRONG_PASSWORD);
        return;
    }
    runPageWork<CONFIG_PAGE_LOAD_S>(
        this, ipText(), m_authInfo,
        [loader](const std::string &ip, SW_AUTH_INFO_S &auth, CONFIG_PAGE_LOAD_S &out) {
            out = loader(ip, auth);
            return out.code;
        },
        [this, page, then = std::move(then)](PageWorkResult<CONFIG_PAGE_LOAD_S> &r) {
            // A read that never reached the switch marks it offline, so the device list shows it
            // once the window hands its record back (the REST reader leaves the state as it was).
            if (r.code == RC_NETWORK)
                r.auth.loginState = 0;
            m_authInfo = r.auth;
            // A read the switch refused for the credentials marks them rejected, as a refused login
            // does, in the device manager at once: the status pass does not send them again. After a
            // login the switch accepted, the page is read again with it, in the window still open.
            if (refusesLogin(r.code)) {
                takeRefusal(r.auth, r.code);
                if (tellRefusal(m_ip, r.code) && takeManagerLogin()) {
                    loadPageData(page, std::move(then));
                    return;
                }
            }
            if (r.code == 0)
                m_loaded[page] = std::move(r.data);
            then(r.code);
        });
}

void CConfigDlg::takeRefusal(const SW_AUTH_INFO_S &refused, int code)
{
    m_authInfo = refusedLogin(m_ip, refused, code);
    m_openedAuth = m_authInfo;
}

bool CConfigDlg::takeManagerLogin()
{
    return takeManagersRecord(m_ip, m_authInfo, m_openedAuth);
}

bool CConfigDlg::passGate()
{
    return passRequestGate(m_ip, m_authInfo, m_openedAuth);
}

void CConfigDlg::showPageInfo(int page)
{
    CConfigPage *p = this->page(page);
    if (!p)
        page = PAGE_MAINTAIN;
    else
        p->fill(m_loaded[page]);
    const bool opens = ui->stackedWidget->currentIndex() != page;
    ui->stackedWidget->setCurrentIndex(page);
    // The pages share one scroll area: a page opens at its top, not where the one before was left; a
    // page read again stays where the operator is.
    if (opens && m_pageArea) {
        m_pageArea->verticalScrollBar()->setValue(0);
        m_pageArea->horizontalScrollBar()->setValue(0);
    }
}

void CConfigDlg::reloadPage(int page, bool reportFailure)
{
    loadPageData(page, [this, page, reportFailure](int code) {
        showPageInfo(page);
        // A refusal of the credentials was told with its own text.
        if (code != 0 && reportFailure && !refusesLogin(code))
            showFailureToast(this);
    });
}

void CConfigDlg::treeWidgetItemChanged(QTreeWidgetItem *, int)
{
    QTreeWidget *tree = ui->treeWidget;
    tree->update();
    auto *item = static_cast<CNaviTreeItem *>(tree->currentItem());
    if (!item)
        return;
    if (item->childCount() > 0) {
        item->setExpanded(true);
        item = static_cast<CNaviTreeItem *>(item->child(0));
        tree->setCurrentItem(item);
    }
    const int page = item->m_pageId;
    loadPageData(page, [this, page](int code) {
        if (code != 0) {
            // A refusal of the credentials was told, with the login offered, before this.
            if (!refusesLogin(code)) {
                CMsgBox box(2, tr("提示"), pageLoadFailureText(code));
                box.exec();
            }
            close();
            return;
        }
        showPageInfo(page);
    });
}

void CConfigDlg::on_confdlg_close()
{
    close();
}
