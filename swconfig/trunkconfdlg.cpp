// The link aggregation dialog on the shared sub-dialog frame.
#include "swconfig/trunkconfdlg.h"

#include "common/failuretoast.h"
#include "common/multiselectcombobox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "ui_sysconfdialog.h"

#include <QLabel>

#include <set>

// The search starts at 1 whatever the ids are, and duplicate ids in groups collapse in the set:
// groups holding 1, 2 and 4 give 3, and no groups at all give 1.
uint32_t lowestFreeAggId(const std::vector<SW_TRUNK_INFO_S> &groups)
{
    std::set<uint32_t> taken;
    for (const SW_TRUNK_INFO_S &g : groups)
        taken.insert(g.AggId);
    uint32_t id = 1;
    while (taken.count(id))
        ++id;
    return id;
}

CTrunkConfDlg::CTrunkConfDlg(QString ip, int aggId, QString members, std::map<QString, PORT_INFO_S> portMap)
    : CSubConfDlg(std::move(ip))
    , m_aggId(aggId)
    , m_members(std::move(members))
    , m_portMap(std::move(portMap))
{
    // Runs after the initializer list, because the member box is filled from m_portMap and
    // preselected from m_members.
    initView();
}

CTrunkConfDlg::~CTrunkConfDlg() = default;

void CTrunkConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(40, 25, margins.right(), margins.bottom());
    setDialogHeight(250);
    // Only a positive id counts as editing; 0 or any negative id gives the add title.
    ui->title_lbl->setText(m_aggId > 0 ? tr("编辑聚合组：") + QString::number(m_aggId) : tr("添加"));
    ui->poe_lbl->hide();
    ui->poe_radio->hide();
    ui->selected_lbl->hide();
    ui->selected_icon->hide();

    m_memberLabel = new QLabel(tr("成员端口列表:"), this);
    m_memberLabel->setStyleSheet("font-size:14px;color:rgba(0,0,0,0.70);font-weight:400;");
    m_memberBox = new MultiSelectComboBox(this);
    m_memberBox->setObjectName("member_box");
    // Only ports that can join a group, in the map's name order.
    QStringList names;
    for (const auto &entry : m_portMap) {
        // Only ports whose IsBondSupport is exactly 1 are offered, so a member of an edited group
        // that lacks it is not in the list to preselect.
        if (entry.second.IsBondSupport == 1)
            names << entry.first;
    }
    m_memberBox->addItems(names);
    // Splitting an empty QString gives one empty name, so the check keeps a new group from
    // preselecting anything.
    if (!m_members.isEmpty())
        m_memberBox->setSelectedItems(m_members.split(','));
    m_memberBox->setFixedSize(260, 30);
    ui->content_gridLayout->addWidget(m_memberLabel, 1, 0);
    ui->content_gridLayout->addWidget(m_memberBox, 1, 1);
}

void CTrunkConfDlg::onSetTrunk()
{
    std::vector<PORT_INFO_S> ports;
    // When portsOfNames reports failure, nothing is sent and the dialog stays as it is.
    if (!portsOfNames(m_memberBox->selectedItems(), m_portMap, &ports))
        return;
    SW_TRUNK_INFO_S trunk;
    for (const PORT_INFO_S &port : ports)
        trunk.MemberPortList.push_back(uint32_t(port.PortId));
    // The worker captures a copy of the id, not this; trunk is captured by value and the lambda is
    // mutable so its AggId can be set inside.
    const int editedId = m_aggId;
    runSwitchWork<bool>(
        [trunk, editedId](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) mutable {
            if (editedId > 0) {
                trunk.AggId = uint32_t(editedId);
            } else {
                // The groups as the switch holds them now, right before the add: the page's list may be
                // older, and a taken id would replace that group.
                std::vector<SW_TRUNK_INFO_S> groups;
                const int rc = getSwitchTrunk(ip, auth, &groups);
                if (rc != RC_OK)
                    return rc;
                trunk.AggId = lowestFreeAggId(groups);
            }
            // An edit and an addition both go through addSwitchTrunk; an edit differs only in
            // keeping its own id.
            return addSwitchTrunk(ip, auth, trunk);
        },
        [this](PageWorkResult<bool> &r) {
            // A refused group keeps the dialog open with the operator's choice.
            if (r.code != RC_OK) {
                showFailureToast(this, tr("执行失败"));
                return;
            }
            // The dialog closes as accepted only on RC_OK.
            accept();
        });
}
