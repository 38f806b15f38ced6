// The port settings dialog on the shared sub-dialog frame.
#include "swconfig/portconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>

namespace {
// The look of the four field labels.
const char kLabelStyle[] = "font-size:14px;color:rgba(0,0,0,0.94);font-weight:400;";

// The settings one SetPortInfo request gives all of its ports.
struct PortSettings
{
    // This is applyPerPort's grouping key: ports whose resulting settings compare equal share one
    // request, so operator== has to compare every field or ports with different settings would be
    // merged.
    uint32_t speed = 0;
    uint32_t duplex = 0;
    uint32_t flow = 0;
    int32_t shutdown = 0;
    bool operator==(const PortSettings &o) const
    {
        return speed == o.speed && duplex == o.duplex && flow == o.flow && shutdown == o.shutdown;
    }
};

// Sets a code box to the ports' shared code, or adds and shows "unchanged" where they differ or the box
// does not offer their code.
template <size_t N>
void presetCode(QComboBox *box, const uint32_t (&codes)[N], const std::optional<uint32_t> &shared)
{
    // Box entries map to codes by position, and only min(count, N) entries are searched; for
    // example, a shared speed of 1000 in a box without 1000M (count 3) finds no match and falls
    // through to "unchanged".
    if (shared) {
        for (int i = 0; i < box->count() && i < int(N); ++i) {
            if (codes[i] == *shared) {
                box->setCurrentIndex(i);
                return;
            }
        }
    }
    // The entry is inserted at index 0, which moves every code entry down by one; chosenCode
    // allows for that shift.
    addUnchangedItem(box);
}

// The code the operator chose, or nothing where the box shows what it showed at first.
template <size_t N>
std::optional<uint32_t> chosenCode(QComboBox *box, const uint32_t (&codes)[N], int start)
{
    const int index = box->currentIndex();
    // An index equal to the starting one means the operator left the box alone; -1 means the box
    // is empty.
    if (index == start || index < 0)
        return std::nullopt;
    // The "unchanged" entry is recognised by its text, so it must come from unchangedText().
    const bool unchangedFirst = box->itemText(0) == unchangedText();
    if (unchangedFirst && index == 0)
        return std::nullopt;
    // For example, with "unchanged" first and "100M" chosen at index 3, at is 2 and the code is
    // 100; qBound keeps the array index in range.
    const int at = unchangedFirst ? index - 1 : index;
    return codes[qBound(0, at, int(N) - 1)];
}
} // namespace

CPortConfDlg::CPortConfDlg(QString ip, QList<QString> portNames, std::map<QString, PORT_INFO_S> portMap,
                           std::vector<SW_PORT_CONFIG_S> records)
    : CSubConfDlg(std::move(ip))
    , m_portNames(std::move(portNames))
    , m_portMap(std::move(portMap))
    , m_records(std::move(records))
{
    initView();
}

CPortConfDlg::~CPortConfDlg() = default;

void CPortConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    // The left margin becomes 75 and the top 30; the frame's right and bottom margins stay.
    ui->content_gridLayout->setContentsMargins(75, 30, margins.right(), margins.bottom());
    setDialogHeight(290);
    const int n = m_portNames.size();
    if (n >= 1) {
        ui->selected_lbl->setText(tr("已选") + QString::number(n));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
        // With one port the title shows the dialog's ip after the prefix; with several ports it
        // shows the batch title.
        ui->title_lbl->setText(n == 1 ? tr("配置:") + m_ip : tr("批量配置"));
    } else {
        // With no ports there is no selection count to show.
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    }
    ui->poe_radio->hide();
    ui->poe_lbl->hide();

    m_speedLbl = new QLabel(tr("速率："), this);
    m_duplexLbl = new QLabel(tr("双工："), this);
    m_flowLbl = new QLabel(tr("流控："), this);
    m_enableLbl = new QLabel(tr("是否启用："), this);
    for (QLabel *label : {m_speedLbl, m_duplexLbl, m_flowLbl, m_enableLbl})
        label->setStyleSheet(kLabelStyle);

    // 1000M only where a chosen port is a gigabit one.
    bool gigabit = false;
    // A port counts as gigabit when its map entry's PortName contains "GE"; a name missing from
    // the map does not count. Only then is 1000M added, at index 3, which matches m_speedCodes[3].
    for (const QString &name : m_portNames) {
        const auto it = m_portMap.find(name);
        if (it != m_portMap.end() && QString::fromStdString(it->second.PortName).contains(QLatin1String("GE")))
            gigabit = true;
    }
    m_speedBox = new QComboBox(this);
    m_speedBox->setObjectName(QStringLiteral("speed_combobox"));
    m_speedBox->addItems({tr("自协商"), QStringLiteral("10M"), QStringLiteral("100M")});
    if (gigabit)
        m_speedBox->addItem(QStringLiteral("1000M"));
    m_duplexBox = new QComboBox(this);
    m_duplexBox->setObjectName(QStringLiteral("duplex_combobox"));
    m_duplexBox->addItems({tr("自协商"), tr("半双工"), tr("全双工")});
    for (QComboBox *box : {m_speedBox, m_duplexBox})
        box->setFixedSize(260, 30);
    m_flowBox = new QCheckBox(this);
    m_flowBox->setObjectName(QStringLiteral("conf_chkbox"));
    m_enableBox = new QCheckBox(this);
    m_enableBox->setObjectName(QStringLiteral("conf_chkbox"));
    // The ports' own settings, as the page read them.
    presetCode(m_speedBox, m_speedCodes, sharedValue(m_records, [](const SW_PORT_CONFIG_S &r) { return r.SpeedCfg; }));
    presetCode(m_duplexBox, m_duplexCodes, sharedValue(m_records, [](const SW_PORT_CONFIG_S &r) { return r.DuplexCfg; }));
    presetCheck(m_flowBox, sharedValue(m_records, [](const SW_PORT_CONFIG_S &r) { return r.FlowControlCfg != 0; }));
    presetCheck(m_enableBox, sharedValue(m_records, [](const SW_PORT_CONFIG_S &r) { return r.IsShutdown == 0; }));
    // The starting states are taken after presetting, so an untouched "unchanged" entry or partly
    // checked box counts as no change.
    m_speedStart = m_speedBox->currentIndex();
    m_duplexStart = m_duplexBox->currentIndex();
    m_flowStart = m_flowBox->checkState();
    m_enableStart = m_enableBox->checkState();

    QGridLayout *grid = ui->content_gridLayout;
    grid->addWidget(m_speedLbl, 0, 0, 1, 1);
    grid->addWidget(m_speedBox, 0, 1, 1, 1);
    grid->addWidget(m_duplexLbl, 1, 0, 1, 1);
    grid->addWidget(m_duplexBox, 1, 1, 1, 1);
    grid->addWidget(m_flowLbl, 2, 0, 1, 1);
    grid->addWidget(m_flowBox, 2, 1, 1, 1);
    grid->addWidget(m_enableLbl, 3, 0, 1, 1);
    grid->addWidget(m_enableBox, 3, 1, 1, 1);
}

void CPortConfDlg::refusalComing()
{
    // m_outcome is set only once OK has started an apply; before that, there is nothing to report.
    if (m_outcome)
        tellPortEditOutcome(this, *m_outcome);
}

void CPortConfDlg::onSetPort()
{
    const std::optional<uint32_t> speed = chosenCode(m_speedBox, m_speedCodes, m_speedStart);
    const std::optional<uint32_t> duplex = chosenCode(m_duplexBox, m_duplexCodes, m_duplexStart);
    // A changed flow-control box sends its check state, as the switch has always been sent it: 2 on, 0 off.
    std::optional<uint32_t> flow;
    // The partly checked state means each port keeps its own value, so it is never sent.
    if (m_flowBox->checkState() != m_flowStart && m_flowBox->checkState() != Qt::PartiallyChecked)
        flow = uint32_t(m_flowBox->checkState());
    std::optional<int32_t> shutdown;
    if (m_enableBox->checkState() != m_enableStart && m_enableBox->checkState() != Qt::PartiallyChecked)
        shutdown = m_enableBox->isChecked() ? 0 : 1;
    // When no field changed, the dialog closes without contacting the switch.
    if (!speed && !duplex && !flow && !shutdown) {
        close();  // nothing to change
        return;
    }
    // The worker lambda captures by value, so it gets this copy of the names and the chosen values
    // rather than reading the dialog's members.
    const QStringList names = m_portNames;
    // The outcome is shared by the worker, the result handler and m_outcome (for refusalComing),
    // so it outlives whichever finishes first.
    auto outcome = std::make_shared<PortEditOutcome>();
    m_outcome = outcome;
    runSwitchWork<bool>(
        [=](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
            // Ports are matched by name against a fresh read, and the ports with equal settings go
            // in one request.
            return applyPerPort<SW_PORT_CONFIG_S>(
                ip, auth, names,
                [](const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CONFIG_S> *out) {
                    return getSwitchPortInfo(ip, auth, out);
                },
                [](const SW_PORT_CONFIG_S &r) { return QString::fromStdString(r.PortName); },
                // Every field the operator left keeps the port's own value as the switch has it now.
                [=](const SW_PORT_CONFIG_S &r) -> std::optional<PortSettings> {
                    return PortSettings{speed.value_or(r.SpeedCfg), duplex.value_or(r.DuplexCfg),
                                        flow.value_or(r.FlowControlCfg), shutdown.value_or(r.IsShutdown)};
                },
                [](const std::string &ip, SW_AUTH_INFO_S &auth, const PortSettings &set,
                   const std::vector<SW_PORT_CONFIG_S> &group) {
                    // The group's fresh records are copied, given the group's settings, and all
                    // sent in one setSwitchPortInfo call.
                    std::vector<SW_PORT_CONFIG_S> records = group;
                    for (SW_PORT_CONFIG_S &rec : records) {
                        rec.SpeedCfg = set.speed;
                        rec.DuplexCfg = set.duplex;
                        rec.FlowControlCfg = set.flow;
                        rec.IsShutdown = set.shutdown;
                    }
                    return setSwitchPortInfo(ip, auth, records);
                },
                *outcome);
        },
        [this, outcome](PageWorkResult<bool> &r) {
            if (r.code == RC_OK) {
                done(Accepted);
                return;
            }
            // Nothing changed yet: another choice may do, the dialog stays.
            if (outcome->applied == 0 && (r.code == RC_SHUT_ALL_PORTS || !outcome->missing.isEmpty())) {
                // Refusing to shut down every port gets its own message; any other case is a port
                // that was not found.
                if (r.code == RC_SHUT_ALL_PORTS) {
                    CMsgBox box(2, tr("提示"), tr("禁止关闭所有端口!"));
                    box.exec();
                } else {
                    tellPortEditOutcome(this, *outcome);
                }
                return;
            }
            // From here on some requests may have been taken, so the dialog reports and closes.
            if (r.code == RC_SHUT_ALL_PORTS) {
                CMsgBox box(2, tr("提示"), tr("禁止关闭所有端口!"));
                box.exec();
            } else {
                showFailureToast(this, tr("执行失败"));
            }
            tellPortEditOutcome(this, *outcome);
            // exec() tells the page whether the switch took a change.
            done(outcome->applied > 0 ? Accepted : Rejected);
        });
}
