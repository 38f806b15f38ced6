// The PoE batch dialog on the shared sub-dialog frame.
#include "swconfig/poeconfdlg.h"

#include "common/failuretoast.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configstyle.h"
#include "ui_sysconfdialog.h"

#include <QLabel>
#include <QPixmap>
#include <QRadioButton>

CPoeConfDlg::CPoeConfDlg(QString ip, QList<int> portIds)
    : CSubConfDlg(std::move(ip), /*staysOnTop*/ false)
    , m_portIds(std::move(portIds))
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
    ui->poe_radio->setStyleSheet(kToggleRadioStyle);
    // The one button in its group: each click turns it over.
    ui->poe_radio->setAutoExclusive(false);
    ui->poe_radio->setChecked(false);
}

void CPoeConfDlg::onSetPoe()
{
    SW_SET_POE_S req;
    req.IsPoe = ui->poe_radio->isChecked() ? 1 : 0;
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
