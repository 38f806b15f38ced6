// Device information window: one load on the pool behind the busy overlay, then the widgets filled on
// the GUI thread.
#include "devicepage/devinfodlg.h"
#include "ui_devinfodlg.h"

#include "common/dialoglook.h"
#include "common/pagework.h"
#include "common/tablehelper.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/requestgate.h"
#include "swconfig/subconfdlg.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTableWidgetItem>
#include <QTimer>

#include <functional>
#include <set>

namespace {
// formatUptime's count (its Chinese unit words and 32-bit arithmetic) in the window's language.
QString uptimeText(int64_t seconds)
{
    // formatUptime's words are not reused: only its integers are taken, a leading minus sign kept
    // with its number, and their count picks the layout.
    const QString text = QString::fromStdString(formatUptime(seconds));
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    QStringList counts;
    for (auto it = number.globalMatch(text); it.hasNext();)
        counts << it.next().captured();
    // Three numbers read as days, hours and minutes, so the counts 1, 2 and 3 give "1天 2时 3分"; two
    // numbers read as hours and minutes. Any other count returns formatUptime's own text
    // unchanged.
    if (counts.size() == 3)
        return CDevinfoDlg::tr("%1天 %2时 %3分").arg(counts[0], counts[1], counts[2]);
    if (counts.size() == 2)
        return CDevinfoDlg::tr("%1时%2分").arg(counts[0], counts[1]);
    return text;
}

// A solid rectangle of one colour, used for the legend swatches under the front panel.
QPixmap block(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}
} // namespace

// Runs on a pool thread: it reads into local vectors and into data, and touches no widget; the
// window copies data over on the GUI thread.
int loadDevinfo(const std::string &ip, SW_AUTH_INFO_S &auth, DEVINFO_DATA_S &data)
{
    std::vector<SW_PORT_CONFIG_S> ports;
    std::vector<SW_PORT_LOOPBACK_S> loops;
    std::vector<SW_NEIGHBOR_INFO_S> neighbours;
    std::vector<ONVIF_DEVICE_INFO_S> cameras;
    // The reads run in this order and share auth, so whatever one read leaves in the record is
    // what the next one sends.
    const std::function<int()> reads[] = {
        [&] { return getSwitchInfo(ip, auth, &data.sysInfo); },
        [&] { return getSwitchSystemStatus(ip, auth, &data.cpuUsage, &data.memUsage); },
        [&] { return getSwitchPortInfo(ip, auth, &ports); },
        [&] { return getSwitchPortLoopback(ip, auth, &loops); },
        [&] { return getSwitchNeighbour(ip, auth, &neighbours); },
        [&] { return getSwitchLinkDev(ip, auth, &cameras); },
    };
    // A part that cannot be read stays empty, but a refusal of the credentials ends the load: each
    // further read would be refused too, one more count toward the switch locking this computer out.
    for (const std::function<int()> &read : reads) {
        // Any other failure is ignored here: its vector or field keeps whatever it held, and the
        // load goes on to the next read.
        const int rc = read();
        if (refusesLogin(rc))
            return rc;
    }

    // Port ids the loopback read marks as blocked (any IsBlock other than 0); a port may appear
    // more than once, and the set keeps it once.
    std::set<int64_t> blocked;
    for (const SW_PORT_LOOPBACK_S &loop : loops)
        if (loop.IsBlock != 0)
            blocked.insert(loop.PortId);

    std::set<int64_t> shown;
    // Ports with IsBond equal to 1 are left off the panel, and so are their neighbours and cameras
    // below.
    for (const SW_PORT_CONFIG_S &port : ports) {
        if (port.IsBond == 1)
            continue;
        // A port with a link shows the normal picture and any other the idle one; being blocked
        // overrides both, so port 3 with LinkStatus 1 and a blocked loopback entry shows
        // port_busy.
        QString picture = port.LinkStatus == 1 ? QStringLiteral(":/res/images/port_normal.png")
                                               : QStringLiteral(":/res/images/port.png");
        if (blocked.count(port.PortId))
            picture = QStringLiteral(":/res/images/port_busy.png");
        data.facePorts.append({int(port.PortId), QString::fromStdString(port.PortName), picture});
        // Only ports that made it onto the panel take peer rows: a neighbour or camera reported on
        // a bonded or unknown port is dropped.
        shown.insert(port.PortId);
    }

    // Neighbours are appended before cameras, an order the stable sort in updateView keeps within
    // each port.
    for (const SW_NEIGHBOR_INFO_S &n : neighbours)
        if (shown.count(n.InPort))
            data.portPeers.push_back({n.InPort, QString::fromStdString(n.Module), QString::fromStdString(n.Ip),
                                      QString::fromStdString(n.HostName)});

    for (const ONVIF_DEVICE_INFO_S &c : cameras)
        if (shown.count(c.InPort))
            data.portPeers.push_back({c.InPort, QString::fromStdString(c.DeviceFamily), QString::fromStdString(c.Ip),
                                      QString::fromStdString(c.HostName)});
    // Reached whenever no read was refused, even if some or all of the other reads failed.
    return 0;
}

CDevinfoDlg::CDevinfoDlg(QString dev_ip)
    : QDialog(nullptr)
    , m_loadTimer(nullptr)
    , ui(new Ui::InfoDialog)
    , m_devIp(std::move(dev_ip))
{
    ui->setupUi(this);
    dialoglook::frameless(this, nullptr);
    // The window deletes itself when it closes, which is when the destructor hands the login
    // record back.
    setAttribute(Qt::WA_DeleteOnClose);
    // Translucency goes with the shadowed frame only; paintEvent then fills the body white.
    if (dialoglook::shadowed())
        setAttribute(Qt::WA_TranslucentBackground);

    ui->img_lbl->setFixedSize(280, 160);
    ui->img_lbl->setPixmap(QPixmap(QStringLiteral(":/res/images/ybr_logo.png"))
                               .scaled(180, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ui->img_lbl->setAlignment(Qt::AlignCenter);
    ui->img_lbl->setStyleSheet(QStringLiteral("padding-left:17px;padding-right:17px;border-bottom: 1px solid #EEEEEE"));

    ui->info_close_btn->setFixedSize(34, 34);
    ui->info_close_btn->setIcon(QIcon(QStringLiteral(":/res/images/close_status.png")));
    ui->info_close_btn->setIconSize(QSize(34, 34));
    ui->info_close_btn->setStyleSheet(QStringLiteral("border-style:none; background:rgba(255,255,255,0.05);"));

    ui->port_img->setPixmap(QPixmap(QStringLiteral(":/res/images/port.png")));
    ui->light_img->setPixmap(block(QSize(23, 12), QColor(234, 235, 236)));
    ui->alarm_img->setPixmap(block(QSize(16, 12), QColor(255, 51, 51)));
    ui->normal_img->setPixmap(block(QSize(16, 12), QColor(105, 201, 70)));
    ui->off_img->setPixmap(block(QSize(16, 12), QColor(0, 0, 0, 75)));

    // Switch texts land in labels: never read as markup.
    for (QLabel *value : {ui->devname_lbl, ui->model_lbl, ui->sn_lbl, ui->version_lbl, ui->infoip_lbl, ui->mac_lbl,
                          ui->dns_lbl, ui->uptime_lbl})
        value->setTextFormat(Qt::PlainText);

    // When the address is not in the list, m_auth keeps its default record and the load is sent
    // with it.
    ADDED_DEVICE_S device;
    if (CDeviceManage::getInstance()->findAddedDevice(m_devIp.toStdString(), &device) == 0)
        m_auth = device.auth;
    // The snapshot the destructor compares against, to tell whether this window changed the
    // record.
    m_openedAuth = m_auth;

    CTableHelper::Options options;
    // Four columns: port, peer type, peer address and peer name, the order updateView fills them
    // in.
    options.columnWidths = {80, 240, 150, 180};
    options.fixedFirstColumn = false;
    m_portTable = new CTableHelper(ui->port_table, options);
    ui->port_table->horizontalHeader()->setStretchLastSection(true);
    ui->port_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->port_table->setShowGrid(false);
    ui->port_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(ui->info_close_btn, &QToolButton::clicked, this, &CDevinfoDlg::on_closebtn_click);
    // Created here but not started: the load waits until the opener starts this timer.
    m_loadTimer = new QTimer(this);
    connect(m_loadTimer, &QTimer::timeout, this, &CDevinfoDlg::onTimerLoadData);
}

CDevinfoDlg::~CDevinfoDlg()
{
    // Only a record the window changed goes back whole: a login typed meanwhile (in the offer this window
    // made, or elsewhere) stays the manager's.
    CDeviceManage::getInstance()->handBackAuth(m_devIp.toStdString(), m_auth, changedLogin(m_openedAuth, m_auth));
    // The face widget may have been added to a layout; deleting it also takes it out of that
    // layout.
    delete m_faceWidget;
    delete ui;
}

void CDevinfoDlg::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QDialog::paintEvent(event);
}

void CDevinfoDlg::on_closebtn_click()
{
    close();
}

void CDevinfoDlg::onTimerLoadData()
{
    // Stopped first, so a timer left repeating still triggers one load only.
    m_loadTimer->stop();
    // Through the configuration windows' gate: credentials the device manager holds as refused are not
    // sent; the operator hears why and is offered a new login.
    if (!passRequestGate(m_devIp, m_auth, m_openedAuth))
        return;
    // The callback runs on the GUI thread once the pool work ends; r carries the code loadDevinfo
    // returned and the auth record as the reads left it.
    runPageWork<DEVINFO_DATA_S>(this, m_devIp.toStdString(), m_auth, loadDevinfo,
                                [this](PageWorkResult<DEVINFO_DATA_S> &r) {
                                    // Taken back before anything else, so even a refused load
                                    // leaves the window holding the record the switch last
                                    // answered.
                                    m_auth = r.auth;
                                    if (refusesLogin(r.code)) {
                                        // Both fields take the record refusedLogin returns and so
                                        // are equal: the destructor's comparison then sees no
                                        // change made by this window. The widgets stay empty after
                                        // a refusal.
                                        m_auth = refusedLogin(m_devIp, r.auth, r.code);
                                        m_openedAuth = m_auth;
                                        tellRefusal(m_devIp, r.code);
                                        return;
                                    }
                                    m_sysInfo = std::move(r.data.sysInfo);
                                    m_cpuUsage = r.data.cpuUsage;
                                    m_memUsage = r.data.memUsage;
                                    m_facePorts = std::move(r.data.facePorts);
                                    m_portPeers = std::move(r.data.portPeers);
                                    updateView();
                                });
}

void CDevinfoDlg::updateView()
{
    auto text = [](const std::string &s) { return QString::fromStdString(s); };
    ui->devname_lbl->setText(text(m_sysInfo.HostName));
    ui->model_lbl->setText(text(m_sysInfo.ProductModel));
    ui->sn_lbl->setText(text(m_sysInfo.SystemSN));
    ui->version_lbl->setText(text(m_sysInfo.SystemVersion));
    ui->infoip_lbl->setText(text(m_sysInfo.Ip));
    ui->mac_lbl->setText(text(m_sysInfo.Mac));
    ui->dns_lbl->setText(text(m_sysInfo.DNS));
    // Uptime alone goes through uptimeText; the other labels show the switch's strings as they
    // came.
    ui->uptime_lbl->setText(uptimeText(m_sysInfo.UpTime));

    ui->memProgressBar->setTextVisible(false);
    ui->cpuProgressBar->setTextVisible(false);
    ui->memProgressBar->setRange(0, 100);
    ui->cpuProgressBar->setRange(0, 100);
    // Both bars run from 0 to 100, taking the usage numbers as percentages.
    ui->memProgressBar->setValue(m_memUsage);
    ui->cpuProgressBar->setValue(m_cpuUsage);
    ui->memusage_lbl->setText(QStringLiteral("%1%").arg(unsigned(m_memUsage)));
    ui->cpuusage_lbl->setText(QStringLiteral("%1%").arg(unsigned(m_cpuUsage)));

    // Any earlier panel is deleted before a new one is sized to the port count.
    delete m_faceWidget;
    m_faceWidget = new CDevFaceWidget(m_facePorts.size());
    // Only 10, 18 and 26 ports have a layout; with 24 ports, for example, an empty widget is still
    // added.
    switch (m_facePorts.size()) {
    case 10: m_faceWidget->drawPanel10(m_facePorts); break;
    case 18: m_faceWidget->drawPanel18(m_facePorts); break;
    case 26: m_faceWidget->drawPanel26(m_facePorts); break;
    default: break;  // no layout for this model: the panel stays empty
    }
    ui->verticalLayout_3->addWidget(m_faceWidget, 0, Qt::AlignHCenter);

    m_portTable->fill(int(m_portPeers.size()), [this](int row) {
        auto *port = new QTableWidgetItem;
        // The port id is stored as an int, not as text, so the sort below orders it numerically:
        // port 10 comes after port 9, not between 1 and 2.
        port->setData(Qt::DisplayRole, m_portPeers[size_t(row)].portId);
        ui->port_table->setItem(row, 0, port);
        m_portTable->setText(row, 1, m_portPeers[size_t(row)].peerType);
        m_portTable->setText(row, 2, m_portPeers[size_t(row)].peerIp);
        m_portTable->setText(row, 3, m_portPeers[size_t(row)].peerName);
    });
    // Stable: rows of one port keep their load order, neighbours before cameras.
    ui->port_table->sortItems(0, Qt::AscendingOrder);
}
