// The PoE batch dialog on the shared sub-dialog frame.
#include "swconfig/poeconfdlg.h"

#include "common/failuretoast.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "swconfig/portedits.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QPixmap>
#include <QRadioButton>

namespace {
// The switch while the chosen ports differ and the operator has not switched it: neither on nor off, its
// outline only, and the word "unchanged" beside it.
const char kUnchangedToggleStyle[] =
    "QRadioButton::indicator { width: 38px; height: 18px; margin: 7px 4px; image: none;"
    " border: 2px dashed #6B7380; border-radius: 11px; }"
    "QRadioButton::indicator:checked { width: 50px; height: 35px; margin: 0px; border: none;"
    " image: url(:/res/images/toggle_on.png); }";
} // namespace

CPoeConfDlg::CPoeConfDlg(QString ip, QList<int> portIds, std::vector<SW_PORT_POE_INFO_S> records)
    : CSubConfDlg(std::move(ip), /*staysOnTop*/ false)
    , m_portIds(std::move(portIds))
    , m_records(std::move(records))
{
    initView();
}

CPoeConfDlg::~CPoeConfDlg() = default;

void CPoeConfDlg::initView()
{
    const QMargins margins = ui->content_gridLayout->contentsMargins();
    ui->content_gridLayout->setContentsMargins(70, margins.top(), margins.right(), margins.bottom());
    ui->title_lbl->setText(tr("批量配置"));
    if (m_portIds.isEmpty()) {
        ui->selected_lbl->hide();
        ui->selected_icon->hide();
    } else {
        ui->selected_lbl->setText(tr("已选") + QString::number(m_portIds.size()));
        ui->selected_icon->setFixedSize(24, 24);
        ui->selected_icon->setScaledContents(true);
        ui->selected_icon->setPixmap(QPixmap(QStringLiteral(":/res/images/selected.png")));
    }
    // The one button in its group: each click turns it over.
    ui->poe_radio->setAutoExclusive(false);
    m_shared = sharedValue(m_records, [](const SW_PORT_POE_INFO_S &r) { return !r.IsShutdown; });
    ui->poe_radio->setChecked(m_shared.value_or(false));
    if (m_shared) {
        ui->poe_radio->setStyleSheet(kToggleRadioStyle);
    } else {
        ui->poe_radio->setStyleSheet(kUnchangedToggleStyle);
        ui->poe_radio->setText(unchangedText());
    }
    connect(ui->poe_radio, &QRadioButton::clicked, this, &CPoeConfDlg::onSupplyClicked);
}

void CPoeConfDlg::onSupplyClicked()
{
    if (m_shared) {
        m_touched = true;
        return;
    }
    // Ports that differ: unchanged, on, off and unchanged again, as a partly checked box turns.
    if (!m_touched) {
        ui->poe_radio->setStyleSheet(kToggleRadioStyle);
        ui->poe_radio->setText(QString());
        m_touched = true;
    } else if (ui->poe_radio->isChecked()) {
        ui->poe_radio->setChecked(false);
        ui->poe_radio->setStyleSheet(kUnchangedToggleStyle);
        ui->poe_radio->setText(unchangedText());
        m_touched = false;
    }
}

void CPoeConfDlg::onSetPoe()
{
    const bool on = ui->poe_radio->isChecked();
    if (m_shared ? on == *m_shared : !m_touched) {
        close();  // nothing to change: no port is switched
        return;
    }
    SW_SET_POE_S req;
    req.IsPoe = on ? 1 : 0;
    for (int id : m_portIds)
        req.PortIdList.push_back(uint32_t(id));
    runSwitchWork<bool>(
        [req](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return setSwitchPoe(ip, auth, req); },
        [this](PageWorkResult<bool> &r) {
            if (r.code != 0)
                showFailureToast(this, tr("执行失败"));
            // exec() tells the page whether the switch took the change.
            done(r.code == 0 ? Accepted : Rejected);
        });
}
