// The port VLAN dialog on the shared sub-dialog frame.
#include "swconfig/portvlanconfdlg.h"

#include "common/msgbox.h"
#include "common/multiselectcombobox.h"
#include "core/resultcode.h"
#include "ui_sysconfdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>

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
    m_typeCombo->addItems({QStringLiteral("access"), QStringLiteral("trunk")});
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
        const SW_PORT_VLAN_S &port = m_ports.first();
        ui->title_lbl->setText(tr("配置端口：") + QString::fromStdString(port.PortName));
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
        m_typeCombo->setCurrentIndex(port.VlanType == 1 ? 0 : 1);
        onSetPortVlanType(m_typeCombo->currentIndex());
        const QString native = QString::number(unsigned(port.NativeVlan));
        for (QComboBox *combo : {m_accessCombo, m_nativeCombo}) {
            const int at = combo->findText(native);
            if (at >= 0)
                combo->setCurrentIndex(at);
        }
        if (port.VlanType == 2) {
            QStringList permitted;
            for (int32_t id : port.PermitVlan)
                permitted << QString::number(unsigned(id));
            m_permitBox->setSelectedItems(permitted);
        }
    } else {
        ui->title_lbl->setText(tr("批量配置"));
        ui->selected_lbl->setText(tr("已选") + QString::number(m_ports.size()));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
        m_typeCombo->setCurrentIndex(0);
        onSetPortVlanType(0);
    }
}

void CPortVlanConfDlg::onSetPortVlanType(int index)
{
    if (index != 0 && index != 1)
        return;
    const bool access = index == 0;
    m_accessLabel->setVisible(access);
    m_accessCombo->setVisible(access);
    for (QWidget *w : std::initializer_list<QWidget *>{m_nativeLabel, m_nativeCombo, m_permitLabel, m_permitBox})
        w->setVisible(!access);
}

void CPortVlanConfDlg::onSetPortVlan()
{
    SW_SET_PORT_VLAN_S conf;
    conf.VlanType = uint32_t(m_typeCombo->currentIndex() + 1);
    conf.NativeVlan = (conf.VlanType == 1 ? m_accessCombo : m_nativeCombo)->currentText().toUInt();
    for (const QString &id : m_permitBox->selectedItems())
        conf.PermitVlan.push_back(id.toUInt());
    for (const SW_PORT_VLAN_S &port : m_ports)
        conf.PortIdList.push_back({uint32_t(port.Id), port.BondType == 2 ? 1u : 0u});
    runSwitchWork<bool>(
        [conf](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return setSwitchPortVlan(ip, auth, conf); },
        [this](PageWorkResult<bool> &r) {
            if (r.code != RC_OK) {
                CMsgBox box(2, tr("警告"), tr("端口VLAN配置失败"));
                box.setFixedWidth(400);
                box.exec();
            }
            // exec() tells the page whether the switch took the change.
            done(r.code == RC_OK ? Accepted : Rejected);
        });
}
