// The storm-control dialog on the shared sub-dialog frame.
#include "swconfig/stormconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "common/multiselectcombobox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <optional>

namespace {

struct StormKindText
{
    const char *title;
    const char *listLabel;
    const char *boxName;
};

// By STORM_TYPE_E.
const StormKindText kKinds[STORM_TYPE_COUNT] = {
    {QT_TRANSLATE_NOOP("CStormConfDlg", "广播配置"), QT_TRANSLATE_NOOP("CStormConfDlg", "广播端口列表："), "bc_box"},
    {QT_TRANSLATE_NOOP("CStormConfDlg", "未知单播配置"), QT_TRANSLATE_NOOP("CStormConfDlg", "未知单播端口列表："),
     "uc_box"},
    {QT_TRANSLATE_NOOP("CStormConfDlg", "未知组播配置"), QT_TRANSLATE_NOOP("CStormConfDlg", "未知组播端口列表："),
     "mc_box"},
};

// The rate and the port lists: what the 500 px dialog leaves beside the longest label and the range.
constexpr int kFieldWidth = 200;

} // namespace

CStormConfDlg::CStormConfDlg(QString ip, QList<int> types, SW_STORM_INFO_S current,
                             std::map<QString, PORT_INFO_S> portMap)
    : CSubConfDlg(std::move(ip))
    , m_types(std::move(types))
    , m_current(std::move(current))
    , m_portMap(std::move(portMap))
{
    initView();
}

CStormConfDlg::~CStormConfDlg() = default;

const std::vector<SW_STORM_PORT_S> &CStormConfDlg::portsOf(const SW_STORM_INFO_S &info, int type)
{
    switch (type) {
    case STORM_BROADCAST: return info.PortBcList;
    case STORM_UNKNOWN_UNICAST: return info.PortUcList;
    default: return info.PortMcList;
    }
}

void CStormConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(35, margins.top(), margins.right(), margins.bottom());
    ui->selected_lbl->hide();
    ui->selected_icon->hide();
    ui->poe_lbl->hide();
    ui->poe_radio->hide();

    for (int type : m_types) {
        if (type >= 0 && type < STORM_TYPE_COUNT)
            m_chosen[type] = true;
    }
    if (m_types.isEmpty())
        std::fill(std::begin(m_chosen), std::end(m_chosen), true);
    if (m_types.size() == 1 && m_types.first() >= 0 && m_types.first() < STORM_TYPE_COUNT) {
        setDialogHeight(260);
        ui->title_lbl->setText(tr(kKinds[m_types.first()].title));
    } else {
        setDialogHeight(m_types.size() == 2 ? 300 : 400);
        ui->title_lbl->setText(tr("批量配置"));
    }

    m_rateLabel = new QLabel(tr("速率"), this);
    m_rateEdit = new QLineEdit(this);
    m_rateEdit->setObjectName("rate_edit");
    // As wide as the port lists below it: left to the layout, both came out about 50 px wide.
    m_rateEdit->setFixedWidth(kFieldWidth);
    m_rateEdit->setPlaceholderText(tr("不限制"));
    applyPlaceholderStyle(m_rateEdit);
    m_rateEdit->setText(QString::number(m_current.Rate));
    m_rateStart = m_rateEdit->text();
    m_rangeLabel = new QLabel(QStringLiteral("1 ~ 100%"), this);
    m_rangeLabel->setStyleSheet("font-size:12px;color:rgba(0,0,0,0.54);font-weight:400;");
    ui->content_gridLayout->addWidget(m_rateLabel, 0, 0);
    ui->content_gridLayout->addWidget(m_rateEdit, 0, 1);
    ui->content_gridLayout->addWidget(m_rangeLabel, 0, 2);

    // Every port of the switch, in port order.
    std::vector<const PORT_INFO_S *> byId;
    for (const auto &entry : m_portMap)
        byId.push_back(&entry.second);
    std::stable_sort(byId.begin(), byId.end(),
                     [](const PORT_INFO_S *a, const PORT_INFO_S *b) { return a->PortId < b->PortId; });
    QStringList names;
    for (const PORT_INFO_S *port : byId)
        names << QString::fromStdString(port->PortName);

    for (int type = 0; type < STORM_TYPE_COUNT; ++type) {
        if (!m_chosen[type])
            continue;
        m_portLabels[type] = new QLabel(tr(kKinds[type].listLabel), this);
        m_portLabels[type]->setStyleSheet("font-size:14px;color:rgba(0,0,0,0.84);font-weight:400;");
        auto *box = new MultiSelectComboBox(this);
        m_portBoxes[type] = box;
        box->setObjectName(kKinds[type].boxName);
        box->setFixedWidth(kFieldWidth);
        box->addItems(names);
        QStringList preset;
        for (const SW_STORM_PORT_S &entry : portsOf(m_current, type)) {
            for (const PORT_INFO_S *port : byId) {
                if (port->PortId == entry.PortId) {
                    preset << QString::fromStdString(port->PortName);
                    break;
                }
            }
        }
        box->setSelectedItems(preset);
        m_portsStart[type] = box->selectedItems();
        ui->content_gridLayout->addWidget(m_portLabels[type], 1 + 2 * type, 0);
        ui->content_gridLayout->addWidget(box, 1 + 2 * type, 1);
    }
}

void CStormConfDlg::onSetStorm()
{
    const bool rateChanged = m_rateEdit->text() != m_rateStart;
    bool changed = rateChanged;
    for (int type = 0; type < STORM_TYPE_COUNT; ++type) {
        if (m_chosen[type] && m_portBoxes[type]->selectedItems() != m_portsStart[type])
            changed = true;
    }
    if (!changed) {
        close();  // the switch's settings as they were read: nothing to send
        return;
    }
    const int rate = m_rateEdit->text().toInt();  // 0 when the text is no number
    if (rate < 1 || rate > 100) {
        CMsgBox box(2, tr("警告"), tr("速率不合法，请重新输入"));
        box.setFixedWidth(400);
        box.exec();
        m_rateEdit->clear();
        return;
    }
    // The ports of each kind the operator changed; the others stay as the switch has them at OK.
    std::array<std::optional<std::vector<uint32_t>>, STORM_TYPE_COUNT> chosenPorts;
    for (int type = 0; type < STORM_TYPE_COUNT; ++type) {
        if (!m_chosen[type] || m_portBoxes[type]->selectedItems() == m_portsStart[type])
            continue;
        std::vector<PORT_INFO_S> ports;
        if (!portsOfNames(m_portBoxes[type]->selectedItems(), m_portMap, &ports))
            return;
        chosenPorts[size_t(type)].emplace();
        for (const PORT_INFO_S &port : ports)
            chosenPorts[size_t(type)]->push_back(uint32_t(port.PortId));
    }
    const std::array<bool, STORM_TYPE_COUNT> chosen{m_chosen[0], m_chosen[1], m_chosen[2]};
    runSwitchWork<bool>(
        [=](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
            // What the operator left, the rate or a kind's ports, goes out as the switch has it now: it may
            // have changed since the dialog opened.
            SW_STORM_INFO_S now;
            const int rc = getSwitchPortStorm(ip, auth, &now);
            if (rc != RC_OK)
                return rc;
            std::vector<SW_SET_STORM_S> requests;
            for (int type = 0; type < STORM_TYPE_COUNT; ++type) {
                const std::optional<std::vector<uint32_t>> &ports = chosenPorts[size_t(type)];
                if (!chosen[size_t(type)] || (!ports && !rateChanged))
                    continue;
                SW_SET_STORM_S req;
                req.Type = uint32_t(type);
                if (ports) {
                    req.PortIdList = *ports;
                } else {
                    for (const SW_STORM_PORT_S &entry : portsOf(now, type))
                        req.PortIdList.push_back(uint32_t(entry.PortId));
                }
                // A kind without ports is switched off; one that stays off has no rate to take.
                req.IsEnable = req.PortIdList.empty() ? 0 : 1;
                if (!req.IsEnable && !ports)
                    continue;
                req.Rate = req.IsEnable ? uint32_t(rateChanged ? rate : now.Rate) : 0;
                requests.push_back(req);
            }
            // Every kind is sent, whatever became of the one before, but credentials the switch refused
            // are not sent again for the next kind.
            return sendInTurn(requests, [&](const SW_SET_STORM_S &req) { return setSwitchPortStorm(ip, auth, req); });
        },
        [this](PageWorkResult<bool> &r) {
            if (r.code != RC_OK)
                showFailureToast(this, tr("执行失败"));
            // exec() tells the page whether the switch took the change.
            done(r.code == RC_OK ? Accepted : Rejected);
        });
}
