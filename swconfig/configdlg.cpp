// The configuration window of one managed switch.
#include "swconfig/configdlg.h"

#include "common/msgbox.h"
#include "common/waiting.h"
#include "common/waittask.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configpagetable.h"
#include "swconfig/navitreeitem.h"
#include "ui_configdialog.h"

#include <QHeaderView>
#include <QIcon>
#include <QMovie>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent>

namespace {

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
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);

    ui->close_btn->setFixedSize(34, 34);
    ui->close_btn->setIconSize(QSize(30, 30));
    ui->close_btn->setIcon(QIcon(":/res/images/close_dlg.png"));
    ui->close_btn->setStyleSheet("border-style:none; background:transparent;");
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

    connect(ui->close_btn, &QToolButton::clicked, this, &CConfigDlg::on_confdlg_close);
    m_loadTimer = new QTimer(this);
    connect(m_loadTimer, &QTimer::timeout, this, &CConfigDlg::onTimerLoadData);

    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(m_ip.toStdString(), &dev);
    m_authInfo = dev.auth;
}

CConfigDlg::~CConfigDlg()
{
    CDeviceManage::getInstance()->updateDeviceAuth(m_ip.toStdString(), m_authInfo);
    delete m_waiting;
    m_waiting = nullptr;
    m_pages.clear();
    delete ui;
}

CConfigDlg *CConfigDlg::openConfigDlg(const QString &ip, QWidget *over)
{
    auto *dlg = new CConfigDlg(ip);
    dlg->setModal(true);
    dlg->show();
    dlg->m_waiting = new CWaiting(dlg);
    dlg->m_waiting->show();
    if (!dlg->m_loadTimer->isActive())
        dlg->m_loadTimer->start(0);
    dlg->showPageInfo(PAGE_USER);
    if (over) {
        const QPoint centre = over->mapToGlobal(over->rect().center());
        dlg->move(centre - dlg->rect().center());
    }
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

int CConfigDlg::runSwitchWork(const std::function<int(const std::string &, SW_AUTH_INFO_S &)> &work)
{
    const std::string ip = m_ip.toStdString();
    SW_AUTH_INFO_S auth = m_authInfo;
    const int rc = runWithWaiting(this, [&] { return work(ip, auth); });
    m_authInfo = auth;
    return rc;
}

void CConfigDlg::runWork(const std::function<void()> &work)
{
    runWithWaiting(this, [&] { work(); });
}

void CConfigDlg::onTimerLoadData()
{
    m_loadTimer->stop();
    SW_AUTH_INFO_S auth = m_authInfo;
    std::map<QString, PORT_INFO_S> ports;
    waitWithOverlay(m_waiting, [&] { return loadPortList(auth, ports); });
    m_authInfo = auth;
    m_portMap = std::move(ports);
}

bool CConfigDlg::loadPortList(SW_AUTH_INFO_S &auth, std::map<QString, PORT_INFO_S> &out) const
{
    std::vector<PORT_INFO_S> ports;
    const int rc = getSwitchPortList(m_ip.toStdString(), auth, &ports);
    if (rc != 0)
        qDebug("configuration window %s: port list not read (%d)", qPrintable(m_ip), rc);
    for (const PORT_INFO_S &port : ports)
        out.emplace(QString::fromStdString(port.PortName), port);
    return true;
}

int CConfigDlg::loadPageData(int page)
{
    CConfigPage *p = this->page(page);
    if (!p || !p->hasLoader())
        return 0;
    const std::string ip = m_ip.toStdString();
    SW_AUTH_INFO_S auth = m_authInfo;
    CONFIG_PAGE_LOAD_S loaded = runWithWaiting(this, [&] { return p->load(ip, auth); });
    // A read that never reached the switch marks it offline, so the device list shows it once the
    // window hands its record back (the REST reader leaves the state as it was).
    if (loaded.code == RC_NETWORK)
        auth.loginState = 0;
    m_authInfo = auth;
    const int code = loaded.code;
    if (code == 0)
        m_loaded[page] = std::move(loaded);
    return code;
}

void CConfigDlg::showPageInfo(int page)
{
    CConfigPage *p = this->page(page);
    if (!p)
        page = PAGE_MAINTAIN;
    else
        p->fill(m_loaded[page]);
    ui->stackedWidget->setCurrentIndex(page);
}

void CConfigDlg::reloadPage(int page)
{
    loadPageData(page);
    showPageInfo(page);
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
    if (loadPageData(page) != 0) {
        CMsgBox box(2, tr("提示"), tr("当前设备已离线，请检查网络连接"));
        box.exec();
        close();
        return;
    }
    showPageInfo(page);
}

void CConfigDlg::on_confdlg_close()
{
    close();
}
