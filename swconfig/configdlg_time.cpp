// The time page of the configuration window: the switch's clock, set by hand or taken from NTP.
#include "common/msgbox.h"
#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QToolTip>

namespace {

int loadTimeInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_TIME_INFO_S &out)
{
    return getSwitchTime(ip, auth, &out);
}

class CTimePage : public CConfigPageOf<SW_TIME_INFO_S>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CTimePage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_TIME, &loadTimeInfo)
    {
    }

    void build() override
    {
        // One zone, never sent: the switch keeps its own.
        form()->comboBox->addItem(tr("(GMT+8:00) 北京、香港特别行政区、新加坡"), QVariant());
        form()->ntpserver_line->setPlaceholderText(tr("请输入地址"));
        applyPlaceholderStyle(form()->ntpserver_line);
        form()->datetime_edit->setCalendarPopup(true);
        QObject::connect(form()->save_btn, &QToolButton::clicked, this, &CTimePage::onSetDevTime);
        QObject::connect(form()->ntp_checkbox, &QCheckBox::clicked, this, &CTimePage::onNtpClicked);
    }

protected:
    void fillData(const SW_TIME_INFO_S &info) override
    {
        Ui::configDialog *f = form();
        const bool ntp = info.IsNtpEnable != 0;
        f->ntp_checkbox->setChecked(ntp);
        f->ntpserver_line->setEnabled(ntp);
        f->ntpserver_line->setStyleSheet(ntp ? kLineUsableStyle : kLineDisabledStyle);
        if (ntp && !info.NtpServer.empty())
            f->ntpserver_line->setText(QString::fromStdString(info.NtpServer));
        // Shown as the switch wrote it; the edit takes what parses (and clamps to its range).
        f->systime_lbl->setText(QString::fromStdString(info.time));
        f->datetime_edit->setDateTime(
            QDateTime::fromString(QString::fromStdString(info.time), "yyyy-MM-dd HH:mm:ss"));
        shownClock = f->datetime_edit->dateTime();
    }

private:
    QDateTime shownClock;

    void onNtpClicked()
    {
        QLineEdit *line = form()->ntpserver_line;
        if (form()->ntp_checkbox->isChecked()) {
            line->setEnabled(true);
            line->setStyleSheet(kLineUsableStyle);
        } else {
            line->setEnabled(false);
            line->clear();
            line->setStyleSheet(kLineDisabledStyle);
        }
    }

    void onSetDevTime()
    {
        Ui::configDialog *f = form();
        SW_TIME_INFO_S info;
        if (f->ntp_checkbox->isChecked()) {
            info.IsNtpEnable = 1;
            info.NtpServer = f->ntpserver_line->text().toStdString();
            if (!isValidIp(info.NtpServer.c_str())) {
                f->ntpserver_line->setStyleSheet(kLineRejectedStyle);
                QToolTip::showText(f->ntpserver_line->mapToGlobal(QPoint(100, 0)), tr("NTP服务器地址非法"));
                return;
            }
            f->ntpserver_line->setStyleSheet(kLineUsableStyle);
        }
        // A clock the operator left as the page showed it is the switch's clock now, read in the same
        // work: the page's reading is minutes old by the time OK is pressed.
        const bool clockTouched = f->datetime_edit->dateTime() != shownClock;
        info.time = f->datetime_edit->text().toStdString();
        dlg()->runSwitchWork<bool>(
            [info, clockTouched](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                SW_TIME_INFO_S sent = info;
                if (!clockTouched) {
                    SW_TIME_INFO_S now;
                    if (const int code = getSwitchTime(ip, auth, &now))
                        return code;
                    sent.time = now.time;
                }
                return editSwitchClock(ip, auth, sent);
            },
            [this](PageWorkResult<bool> &r) {
                CMsgBox box(2, tr("提示"), r.code != 0 ? tr("时间配置失败!") : tr("时间配置成功!"));
                box.exec();
                reload(r.code == 0);
            });
    }
};

} // namespace

std::unique_ptr<CConfigPage> makeTimePage(CConfigDlg *dlg)
{
    return std::make_unique<CTimePage>(dlg);
}
