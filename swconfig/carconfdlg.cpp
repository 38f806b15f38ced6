// The rate-limit dialog on the shared sub-dialog frame.
#include "swconfig/carconfdlg.h"

#include "common/failuretoast.h"
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>

namespace {
// The limits one SetPortCar request gives all of its ports (0: none).
struct CarSettings
{
    int32_t rx = 0;
    int32_t tx = 0;
    // Equal only when both directions match, so the ports of one request agree on ingress and
    // egress alike.
    bool operator==(const CarSettings &o) const { return rx == o.rx && tx == o.tx; }
};
} // namespace

CCarConfDlg::CCarConfDlg(QString ip, QStringList portNames, std::map<QString, PORT_INFO_S> portMap,
                         std::vector<SW_PORT_CAR_S> records)
    : CSubConfDlg(std::move(ip))
    , m_portNames(std::move(portNames))
    , m_portMap(std::move(portMap))
    , m_records(std::move(records))
{
    initView();
}

CCarConfDlg::~CCarConfDlg() = default;

int CCarConfDlg::highestRate() const
{
    for (const QString &name : m_portNames) {
        const auto it = m_portMap.find(name);
        // One port missing from the map, or whose name lacks GE, caps the whole selection: a GE
        // port with an FE port gives 100. An empty selection gives 1000.
        if (it == m_portMap.end() || it->second.PortName.find("GE") == std::string::npos)
            return 100;
    }
    return 1000;
}

void CCarConfDlg::initView()
{
    // Only the left and top margins change; the form's right and bottom margins stay.
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    // 30 (not 50) on the left: the longest rate label, the edit and its range fit the 500 px width.
    ui->content_gridLayout->setContentsMargins(30, 25, margins.right(), margins.bottom());
    setDialogHeight(300);
    ui->poe_lbl->hide();
    ui->poe_radio->hide();
    // One port is named in the title; none or several take the batch title.
    ui->title_lbl->setText(m_portNames.size() == 1 ? tr("配置端口：") + m_portNames.first() : tr("批量配置"));
    if (m_portNames.isEmpty()) {
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    } else {
        ui->selected_lbl->setText(tr("已选") + QString::number(m_portNames.size()));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
    }

    // The same range text stands beside both edits, e.g. 1~100(Mbps) once any chosen port is not
    // gigabit.
    const QString range = highestRate() == 1000 ? QStringLiteral("1~1000(Mbps)") : QStringLiteral("1~100(Mbps)");
    const char *textStyle = "font-size:14px;color:rgba(0,0,0,0.84);font-weight:400;";
    const char *rangeStyle = "font-size:12px;color:rgba(0,0,0,0.54);font-weight:400;";
    // Each entry describes one direction; its pointer fields let one loop create the widgets
    // straight into the matching members. Ingress takes grid rows 0 and 1, egress rows 3 and 4.
    const struct {
        int row;
        QLabel **switchLabel;
        QString switchText;
        QCheckBox **check;
        const char *checkName;
        QLabel **rateLabel;
        QString rateText;
        QLineEdit **edit;
        const char *editName;
        QLabel **rangeLabel;
    } directions[] = {
        {0, &m_rxSwitchLabel, tr("入口开关"), &m_rxCheck, "conf_chkbox", &m_rxRateLabel, tr("入口速率:"), &m_rxEdit,
         "rxrate_edit", &m_rxRangeLabel},
        {3, &m_txSwitchLabel, tr("出口开关"), &m_txCheck, "conf_chkbox", &m_txRateLabel, tr("出口速率:"), &m_txEdit,
         "txrate_edit", &m_txRangeLabel},
    };
    // Every widget gets this dialog as parent, which owns and deletes it; the switch label and box
    // go on the entry's row, the rate label, edit and range on the row below.
    for (const auto &d : directions) {
        *d.switchLabel = new QLabel(d.switchText, this);
        *d.check = new QCheckBox(this);
        (*d.check)->setObjectName(d.checkName);
        *d.rateLabel = new QLabel(d.rateText, this);
        *d.edit = new QLineEdit(this);
        (*d.edit)->setObjectName(d.editName);
        (*d.edit)->setFixedWidth(260);
        (*d.edit)->setPlaceholderText(tr("不限制"));
        applyPlaceholderStyle(*d.edit);
        *d.rangeLabel = new QLabel(range, this);
        (*d.switchLabel)->setStyleSheet(textStyle);
        (*d.rateLabel)->setStyleSheet(textStyle);
        (*d.rangeLabel)->setStyleSheet(rangeStyle);
        ui->content_gridLayout->addWidget(*d.switchLabel, d.row, 0);
        ui->content_gridLayout->addWidget(*d.check, d.row, 1);
        ui->content_gridLayout->addWidget(*d.rateLabel, d.row + 1, 0);
        ui->content_gridLayout->addWidget(*d.edit, d.row + 1, 1);
        ui->content_gridLayout->addWidget(*d.rangeLabel, d.row + 1, 2);
    }
    // clicked fires only on the operator's click, not when preset sets a state in code; preset
    // calls followCheck itself.
    connect(m_rxCheck, &QCheckBox::clicked, this, &CCarConfDlg::onSetRxCarClick);
    connect(m_txCheck, &QCheckBox::clicked, this, &CCarConfDlg::onSetTxCarClick);
    // Must follow the loop: preset reads the boxes and edits created there.
    preset();
}

void CCarConfDlg::preset()
{
    const struct {
        QCheckBox *check;
        QLineEdit *edit;
        std::optional<int32_t> shared;
        Qt::CheckState *startState;
        QString *startText;
    } directions[] = {
        {m_rxCheck, m_rxEdit, sharedValue(m_records, [](const SW_PORT_CAR_S &r) { return r.RxCar; }), &m_rxStart,
         &m_rxStartText},
        {m_txCheck, m_txEdit, sharedValue(m_records, [](const SW_PORT_CAR_S &r) { return r.TxCar; }), &m_txStart,
         &m_txStartText},
    };
    for (const auto &d : directions) {
        // A shared nonzero rate checks the box and fills the edit, and a shared 0 unchecks it with
        // an empty edit. No shared value passes nullopt, the case the class comment shows partly
        // checked.
        presetCheck(d.check, d.shared ? std::optional<bool>(*d.shared != 0) : std::nullopt);
        d.edit->setText(d.shared && *d.shared != 0 ? QString::number(*d.shared) : QString());
        // The start state is recorded after followCheck, so chosenLimit compares against exactly
        // what was shown.
        followCheck(d.check, d.edit);
        *d.startState = d.check->checkState();
        *d.startText = d.edit->text();
    }
}

void CCarConfDlg::followCheck(QCheckBox *check, QLineEdit *edit)
{
    const bool on = check->checkState() == Qt::Checked;
    // Only Checked makes the edit usable; unchecked and partly checked both lock it.
    edit->setReadOnly(!on);
    edit->setEnabled(on);
    edit->setPlaceholderText(check->checkState() == Qt::PartiallyChecked ? unchangedText() : tr("不限制"));
}

void CCarConfDlg::setCarInfo(const SW_PORT_CAR_S &car)
{
    // Replaces every record and presets again, which also resets the start states that OK compares
    // against.
    m_records = {car};
    preset();
}

void CCarConfDlg::onSetRxCarClick()
{
    followCheck(m_rxCheck, m_rxEdit);
}

void CCarConfDlg::onSetTxCarClick()
{
    followCheck(m_txCheck, m_txEdit);
}

void CCarConfDlg::refusalComing()
{
    // m_outcome exists only once onSetCar has started a request, so before that nothing is told.
    if (m_outcome)
        tellPortEditOutcome(this, *m_outcome);
}

std::optional<int> CCarConfDlg::chosenLimit(QCheckBox *check, QLineEdit *edit, Qt::CheckState startState,
                                            const QString &startText, int highest, const QString &refusal,
                                            bool *refused)
{
    const Qt::CheckState state = check->checkState();
    // Nothing is sent while partly checked or unchanged. Start Checked with 50 and still 50 gives
    // nullopt, while 80 goes on to be checked. Start Unchecked and still unchecked gives nullopt,
    // but start partly checked and now unchecked gives 0.
    if (state == Qt::PartiallyChecked || (state == startState && (state != Qt::Checked || edit->text() == startText)))
        return std::nullopt;
    if (state == Qt::Unchecked)
        return 0;
    const int rate = checkedRate(edit, highest, refusal);
    // The flag is only ever set here, never cleared, so one flag serves both directions.
    if (rate < 0)
        *refused = true;
    return rate;
}

int CCarConfDlg::checkedRate(QLineEdit *edit, int highest, const QString &refusal)
{
    // Text that is no number, empty text and 0 all fall below 1 and are refused; with highest 100,
    // 150 is refused too.
    const int value = edit->text().toInt();  // 0 when the text is no number
    if (value >= 1 && value <= highest)
        return value;
    CMsgBox box(2, tr("警告"), refusal);
    box.setFixedWidth(400);
    box.exec();
    // The edit empties so the operator types a new rate.
    edit->clear();
    return -1;
}

void CCarConfDlg::onSetCar()
{
    // Read once, so both directions are checked against the same ceiling.
    const int highest = highestRate();
    bool refused = false;
    const std::optional<int> rx =
        chosenLimit(m_rxCheck, m_rxEdit, m_rxStart, m_rxStartText, highest, tr("入口速率不合法，请重新输入"), &refused);
    // A refused ingress rate stops here, before egress is checked, so at most one warning shows.
    if (refused)
        return;
    const std::optional<int> tx =
        chosenLimit(m_txCheck, m_txEdit, m_txStart, m_txStartText, highest, tr("出口速率不合法，请重新输入"), &refused);
    if (refused)
        return;
    if (!rx && !tx) {
        close();  // nothing to change
        return;
    }
    // Copied so the worker lambda, which captures by value, holds its own list rather than reading
    // the member.
    const QStringList names = m_portNames;
    auto outcome = std::make_shared<PortEditOutcome>();
    // Also kept in the member, so refusalComing can tell this outcome while the request runs.
    m_outcome = outcome;
    runSwitchWork<bool>(
        [=](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
            // applyPerPort is given how to read the limits again, how to name a record, what each
            // port should get, and how to send one group of ports.
            return applyPerPort<SW_PORT_CAR_S>(
                ip, auth, names,
                [](const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CAR_S> *out) {
                    return getSwitchPortCar(ip, auth, out);
                },
                [](const SW_PORT_CAR_S &r) { return QString::fromStdString(r.PortName); },
                // A direction the operator left keeps the port's own limit as the switch has it now.
                [=](const SW_PORT_CAR_S &r) -> std::optional<CarSettings> { return CarSettings{rx.value_or(r.RxCar), tx.value_or(r.TxCar)}; },
                [](const std::string &ip, SW_AUTH_INFO_S &auth, const CarSettings &set,
                   const std::vector<SW_PORT_CAR_S> &group) {
                    SW_SET_CAR_S car;
                    // Every port of the group goes into one request, so all of them share set's
                    // two limits.
                    for (const SW_PORT_CAR_S &port : group)
                        car.PortIdList.push_back(uint32_t(port.PortId));
                    // A direction without a limit carries rate 0 beside its IsEnable 0.
                    car.IsRxEnable = set.rx != 0 ? 1 : 0;
                    // A negative limit clamps to 0 before the unsigned cast. A direction the
                    // operator kept carries the switch's own value: a RxCar of 200 sends
                    // IsRxEnable 1 with RxRate 200.
                    car.RxRate = uint32_t(std::max(set.rx, 0));
                    car.IsTxEnable = set.tx != 0 ? 1 : 0;
                    car.TxRate = uint32_t(std::max(set.tx, 0));
                    return setSwitchPortCar(ip, auth, car);
                },
                *outcome);
        },
        [this, outcome](PageWorkResult<bool> &r) {
            // Full success closes the dialog as accepted.
            if (r.code == RC_OK) {
                done(Accepted);
                return;
            }
            // The generic toast shows only when no chosen port was missing; tellPortEditOutcome
            // reports the outcome in either case.
            if (outcome->missing.isEmpty())
                showFailureToast(this, tr("执行失败"));
            tellPortEditOutcome(this, *outcome);
            if (!outcome->missing.isEmpty())
                return;  // nothing sent: the dialog stays for another choice
            // exec() tells the page whether the switch took a change.
            done(outcome->applied > 0 ? Accepted : Rejected);
        });
}
