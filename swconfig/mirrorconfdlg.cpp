// The mirror dialog on the shared sub-dialog frame.
#include "swconfig/mirrorconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "common/multiselectcombobox.h"
#include "swconfig/portnames.h"
#include "ui_sysconfdialog.h"

#include <QComboBox>
#include <QLabel>

namespace {
const char kLabelStyle[] = "font-size:14px;color:rgba(0,0,0,0.94);font-weight:400;";
}

// Every argument is taken by value and moved into its member before initView() runs, so the form
// is built from the dialog's own copies of the group and the port map.
CMirrorConfDlg::CMirrorConfDlg(QString ip, SW_MIRROR_INFO_S group, std::map<QString, PORT_INFO_S> portMap)
    : CSubConfDlg(std::move(ip))
    , m_group(std::move(group))
    , m_portMap(std::move(portMap))
{
    initView();
}

CMirrorConfDlg::~CMirrorConfDlg() = default;

void CMirrorConfDlg::initView()
{
    // Only the left and top margins change (60 and 30); the shared frame's right and bottom
    // margins are kept.
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(60, 30, margins.right(), margins.bottom());
    setDialogHeight(260);
    ui->title_lbl->setText(tr("添加镜像"));
    // The shared frame's PoE switch and selection count are not used by this dialog.
    ui->poe_radio->hide();
    ui->poe_lbl->hide();
    ui->selected_icon->hide();
    ui->selected_lbl->hide();

    m_directionLbl = new QLabel(tr("方向："), this);
    m_destLbl = new QLabel(tr("目的镜像端口："), this);
    m_sourceLbl = new QLabel(tr("源镜像端口："), this);
    for (QLabel *label : {m_directionLbl, m_destLbl, m_sourceLbl})
        label->setStyleSheet(kLabelStyle);

    // Index = the direction code the switch takes.
    m_directionBox = new QComboBox(this);
    m_directionBox->setObjectName(QStringLiteral("direction_combobox"));
    m_directionBox->addItems({tr("双向"), tr("入方向"), tr("出方向")});
    m_directionBox->setFixedSize(260, 30);
    m_directionBox->setCurrentIndex(0);

    // Both boxes list the same port names, so any name chosen in either can be looked up in
    // m_portMap by portsOfNames.
    const QStringList ports = portNamesInIdOrder(m_portMap);
    m_destBox = new QComboBox(this);
    m_destBox->setObjectName(QStringLiteral("dest_combobox"));
    m_destBox->addItems(ports);
    m_destBox->setFixedSize(260, 30);
    m_sourceBox = new MultiSelectComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("source_combobox"));
    m_sourceBox->addItems(ports);
    m_sourceBox->setFixedSize(260, 30);

    // An empty group, as for a new mirror, leaves no source port selected.
    if (!m_group.SrcPortIdList.empty()) {
        QStringList chosen;
        for (uint32_t id : m_group.SrcPortIdList)
            chosen << portNameOfId(m_portMap, id);
        m_sourceBox->setSelectedItems(chosen);
    }
    if (!m_group.ObservePortIdList.empty()) {
        // The destination box holds a single port, so only the group's first observe port is
        // shown; an empty name leaves the box at its first entry.
        const QString dest = portNameOfId(m_portMap, m_group.ObservePortIdList.front());
        if (!dest.isEmpty())
            m_destBox->setCurrentText(dest);
    }

    // Rows from top to bottom: source ports, direction, destination port.
    QGridLayout *grid = ui->content_gridLayout;
    grid->addWidget(m_sourceLbl, 0, 0, 1, 1);
    grid->addWidget(m_sourceBox, 0, 1, 1, 1);
    grid->addWidget(m_directionLbl, 1, 0, 1, 1);
    grid->addWidget(m_directionBox, 1, 1, 1, 1);
    grid->addWidget(m_destLbl, 2, 0, 1, 1);
    grid->addWidget(m_destBox, 2, 1, 1, 1);
}

void CMirrorConfDlg::onSetMirror()
{
    const QStringList sources = m_sourceBox->selectedItems();
    // With no source port chosen, a warning is shown and nothing is sent; the dialog stays open.
    if (sources.isEmpty()) {
        CMsgBox box(2, tr("警告"), tr("请选择镜像源端口"));
        box.exec();
        return;
    }
    const QString dest = m_destBox->currentText();
    // The destination may not also be a source.
    if (sources.contains(dest)) {
        CMsgBox box(2, tr("警告"), tr("源端口、镜像端口不可重复"));
        box.exec();
        return;
    }
    std::vector<PORT_INFO_S> ports;
    // The destination is appended after the sources, so the resolved list ends with it; if the
    // names cannot be resolved nothing is sent and the dialog stays open.
    if (!portsOfNames(QStringList(sources) << dest, m_portMap, &ports))
        return;
    SW_MIRROR_INFO_S group;
    // Every entry but the last is a source: for sources {A, B} and destination C, ports is [A, B,
    // C], the loop pushes A and B, and C becomes the observe port.
    for (size_t i = 0; i + 1 < ports.size(); ++i)
        group.SrcPortIdList.push_back(uint32_t(ports[i].PortId));
    group.ObservePortIdList = {uint32_t(ports.back().PortId)};
    // The combo index (0 to 2) is sent as the direction code.
    group.Direction = uint32_t(m_directionBox->currentIndex());
    // The worker gets its own copy of the group.
    runSwitchWork<bool>(
        [group](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return setSwitchMirror(ip, auth, group); },
        [this](PageWorkResult<bool> &r) {
            // The page reloads after the dialog and shows what the switch holds.
            if (r.code != 0)
                showFailureToast(this, tr("执行失败"));
            // exec() tells the page whether the switch took the change.
            done(r.code == 0 ? Accepted : Rejected);
        });
}
