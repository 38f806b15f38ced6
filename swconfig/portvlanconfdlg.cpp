// The port VLAN dialog on the shared sub-dialog frame.
#include "swconfig/portvlanconfdlg.h"

#include "common/msgbox.h"
#include "common/multiselectcombobox.h"
#include "core/resultcode.h"
#include "ui_sysconfdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace {

// The type the dialog shows for a port: access, or trunk for every other (a port of no type too).
int32_t shownVlanType(const SW_PORT_VLAN_S &port)
{
    return port.VlanType == 1 ? 1 : 2;
}

// The switch lists aggregation groups (BondType 2) with the ports, each under its aggregation id.
PortEntryKey entryKey(const SW_PORT_VLAN_S &port)
{
    return {uint32_t(port.Id), port.BondType == 2, QString::fromStdString(port.PortName)};
}

QStringList permitTexts(const SW_PORT_VLAN_S &port)
{
    std::vector<int32_t> ids = port.PermitVlan;
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (int32_t id : ids)
        out << QString::number(unsigned(id));
    return out;
}

// The settings one SetPortVlan request gives all of its ports.
struct PortVlanSettings
{
    int32_t type = 0;
    int32_t native = 0;
    std::vector<int32_t> permit;
    bool operator==(const PortVlanSettings &o) const
    {
        return type == o.type && native == o.native && permit == o.permit;
    }
};

} // namespace

CPortVlanConfDlg::CPortVlanConfDlg(QString ip, QList<SW_PORT_VLAN_S> ports, QStringList vlanIds)
    : CSubConfDlg(std::move(ip))
    , m_ports(std::move(ports))
    , m_vlanIds(std::move(vlanIds))
{
    initView();
}

CPortVlanConfDlg::~CPortVlanConfDlg() = default;

void CPortVlanConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(70, 30, margins.right(), margins.bottom());
    setDialogHeight(330);
    ui->poe_lbl->hide();
    ui->poe_radio->hide();

    m_typeLabel = new QLabel(tr("VLAN类型:"), this);
    m_accessLabel = new QLabel(QStringLiteral("Access VLAN:"), this);
    m_nativeLabel = new QLabel(QStringLiteral("Native VLAN:"), this);
    m_permitLabel = new QLabel(QStringLiteral("Permit VLAN:"), this);
    for (QLabel *label : {m_typeLabel, m_accessLabel, m_nativeLabel, m_permitLabel})
        label->setStyleSheet("font-size:14px;color:rgba(0,0,0,0.70);font-weight:400;");
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName("vlantype_combo");
    m_typeCombo->addItem(QStringLiteral("access"), 1);
    m_typeCombo->addItem(QStringLiteral("trunk"), 2);
    m_accessCombo = new QComboBox(this);
    m_accessCombo->setObjectName("accessvlan_combo");
    m_nativeCombo = new QComboBox(this);
    m_nativeCombo->setObjectName("nativevlan_combo");
    m_permitBox = new MultiSelectComboBox(this);
    m_permitBox->setObjectName("permitvlan_box");
    m_accessCombo->addItems(m_vlanIds);
    m_nativeCombo->addItems(m_vlanIds);
    m_permitBox->addItems(m_vlanIds);

    const struct {
        QLabel *label;
        QComboBox *box;
    } rows[] = {{m_typeLabel, m_typeCombo}, {m_accessLabel, m_accessCombo}, {m_nativeLabel, m_nativeCombo},
                {m_permitLabel, m_permitBox}};
    int row = 0;
    for (const auto &r : rows) {
        r.box->setFixedSize(260, 30);
        ui->content_gridLayout->addWidget(r.label, row, 0);
        ui->content_gridLayout->addWidget(r.box, row, 1);
        ++row;
    }
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CPortVlanConfDlg::onSetPortVlanType);

    if (m_ports.size() == 1) {
        ui->title_lbl->setText(tr("配置端口：") + QString::fromStdString(m_ports.first().PortName));
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    } else {
        ui->title_lbl->setText(tr("批量配置"));
        ui->selected_lbl->setText(tr("已选") + QString::number(m_ports.size()));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
    }

    // The ports' own settings as the page read them; where the chosen ports differ, "unchanged".
    const std::vector<SW_PORT_VLAN_S> records(m_ports.begin(), m_ports.end());
    const std::optional<int32_t> type = sharedValue(records, [](const SW_PORT_VLAN_S &p) { return shownVlanType(p); });
    if (type)
        m_typeCombo->setCurrentIndex(*type == 1 ? 0 : 1);
    else
        addUnchangedItem(m_typeCombo);
    onSetPortVlanType(m_typeCombo->currentIndex());
    const std::optional<int32_t> native = sharedValue(records, [](const SW_PORT_VLAN_S &p) { return p.NativeVlan; });
    for (QComboBox *combo : {m_accessCombo, m_nativeCombo}) {
        // A combo keeps its first VLAN when none is the port's.
        const int at = native ? combo->findText(QString::number(unsigned(*native))) : -1;
        if (at >= 0)
            combo->setCurrentIndex(at);
        else if (!native)
            addUnchangedItem(combo);
    }
    const std::optional<QStringList> permitted = sharedValue(records, permitTexts);
    m_permitShared = permitted.has_value() || records.empty();
    if (permitted)
        m_permitBox->setSelectedItems(*permitted);
    m_typeStart = m_typeCombo->currentIndex();
    m_accessStart = m_accessCombo->currentIndex();
    m_nativeStart = m_nativeCombo->currentIndex();
    m_permitStart = m_permitBox->selectedItems();
    // Nothing checked stands for each port's own list.
    if (!m_permitShared)
        m_permitBox->setEmptyText(unchangedText());
}

void CPortVlanConfDlg::onSetPortVlanType(int index)
{
    if (index < 0 || index >= m_typeCombo->count())
        return;
    // Access shows its VLAN, trunk its native and permitted VLANs; "unchanged" both, each for the ports
    // that keep that type.
    const int type = m_typeCombo->itemData(index).toInt();
    m_accessLabel->setVisible(type != 2);
    m_accessCombo->setVisible(type != 2);
    for (QWidget *w : std::initializer_list<QWidget *>{m_nativeLabel, m_nativeCombo, m_permitLabel, m_permitBox})
        w->setVisible(type != 1);
}

void CPortVlanConfDlg::refusalComing()
{
    if (m_outcome)
        tellPortEditOutcome(this, *m_outcome);
}

void CPortVlanConfDlg::onSetPortVlan()
{
    // A box that shows what it showed at first (or "unchanged") leaves each port's own value.
    auto chosenVlan = [](QComboBox *combo, int start) -> std::optional<int32_t> {
        if (combo->currentIndex() == start || combo->currentText() == unchangedText() || combo->count() == 0)
            return std::nullopt;
        return int32_t(combo->currentText().toUInt());
    };
    std::optional<int32_t> type;
    if (m_typeCombo->currentIndex() != m_typeStart && m_typeCombo->currentData().toInt() != 0)
        type = m_typeCombo->currentData().toInt();
    const std::optional<int32_t> accessVlan = chosenVlan(m_accessCombo, m_accessStart);
    const std::optional<int32_t> nativeVlan = chosenVlan(m_nativeCombo, m_nativeStart);
    std::optional<std::vector<int32_t>> permit;
    if (m_permitBox->selectedItems() != m_permitStart) {
        permit.emplace();
        for (const QString &id : m_permitBox->selectedItems())
            permit->push_back(int32_t(id.toUInt()));
    }
    if (!type && !accessVlan && !nativeVlan && !permit) {
        close();  // nothing to change
        return;
    }
    QList<PortEntryKey> keys;
    for (const SW_PORT_VLAN_S &port : m_ports)
        keys << entryKey(port);
    auto outcome = std::make_shared<PortEditOutcome>();
    m_outcome = outcome;
    runSwitchWork<bool>(
        [=](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
            return applyPerPort<SW_PORT_VLAN_S>(
                ip, auth, keys,
                [](const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_VLAN_S> *out) {
                    return getSwitchPortVlan(ip, auth, out);
                },
                entryKey,
                [=](const SW_PORT_VLAN_S &p) -> std::optional<PortVlanSettings> {
                    // What the operator left keeps the port's own value as the switch has it now; the
                    // access VLAN is the native VLAN of a port that ends up access, the native one of a trunk.
                    PortVlanSettings set;
                    set.type = type.value_or(shownVlanType(p));
                    set.native = (set.type == 1 ? accessVlan : nativeVlan).value_or(p.NativeVlan);
                    // A permitted list is a trunk's: a port made access from a trunk drops it, one that stays
                    // access keeps what it has.
                    if (set.type == 2)
                        set.permit = permit.value_or(p.PermitVlan);
                    else if (shownVlanType(p) == 1)
                        set.permit = p.PermitVlan;
                    // A port this leaves as it is (a port of no type would only be made a trunk) is left out.
                    if (set.type == shownVlanType(p) && set.native == p.NativeVlan && set.permit == p.PermitVlan)
                        return std::nullopt;
                    return set;
                },
                [](const std::string &ip, SW_AUTH_INFO_S &auth, const PortVlanSettings &set,
                   const std::vector<SW_PORT_VLAN_S> &group) {
                    SW_SET_PORT_VLAN_S conf;
                    conf.VlanType = uint32_t(set.type);
                    conf.NativeVlan = uint32_t(set.native);
                    for (int32_t id : set.permit)
                        conf.PermitVlan.push_back(uint32_t(id));
                    for (const SW_PORT_VLAN_S &port : group)
                        conf.PortIdList.push_back({uint32_t(port.Id), port.BondType == 2 ? 1u : 0u});
                    return setSwitchPortVlan(ip, auth, conf);
                },
                *outcome);
        },
        [this, outcome](PageWorkResult<bool> &r) {
            if (r.code == RC_OK) {
                done(Accepted);
                return;
            }
            if (outcome->missing.isEmpty()) {
                CMsgBox box(2, tr("警告"), tr("端口VLAN配置失败"));
                box.setFixedWidth(400);
                box.exec();
            }
            tellPortEditOutcome(this, *outcome);
            if (!outcome->missing.isEmpty())
                return;  // nothing sent: the dialog stays for another choice
            // exec() tells the page whether the switch took a change.
            done(outcome->applied > 0 ? Accepted : Rejected);
        });
}
