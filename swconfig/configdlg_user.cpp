// The user page of the configuration window: the switch's one account and its password dialog.
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configtable.h"
#include "swconfig/userconfdlg.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

class CUserPage : public CConfigPage
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    using CConfigPage::CConfigPage;

    void build() override
    {
        m_userTable = new QTableWidget(dlg());
        m_userTable->setObjectName("m_userTable");
        setupConfigTable(m_userTable, {tr("用户名"), tr("用户类型"), tr("操作")}, false, {300, 100, 150}, false, 0);
        m_userTable->setRowCount(1);
        form()->verticalLayout->addWidget(m_userTable);
    }

    // The switch has one account: the row is the same whatever it reports, so nothing is read.
    void fill(const CONFIG_PAGE_LOAD_S &) override
    {
        m_userTable->setItem(0, 0, new QTableWidgetItem("admin"));
        m_userTable->setItem(0, 1, new QTableWidgetItem(tr("管理员")));
        QToolButton *edit = nullptr;
        m_userTable->setCellWidget(
            0, 2, makeRowButton(m_userTable, "edit_btn", ":/res/images/editpasswd.png", tr("修改密码"), &edit));
        QObject::connect(edit, &QToolButton::clicked, this, &CUserPage::onEditPasswd);
    }

private:
    void onEditPasswd()
    {
        auto *btn = qobject_cast<QToolButton *>(sender());
        if (!btn)
            return;
        const int row = rowOfCellWidget(m_userTable, btn);
        QTableWidgetItem *userItem = row >= 0 ? m_userTable->item(row, 0) : nullptr;
        if (!userItem)
            return;
        auto *passwordDlg = new CUserConfDlg(dlg()->ip(), userItem->text());
        // Every way of closing the dialog ends in finished(); the quit ends its exec() without it.
        bool closed = false;
        connect(passwordDlg, &QDialog::finished, this, [&closed] { closed = true; });
        const int outcome = passwordDlg->exec();
        // Taken down by the quit, maybe while the switch carries a change out: a login now might
        // send the password the switch no longer takes; the change's own task keeps what it learns.
        if (!closed)
            return;
        // Nothing changed at the switch (cancelled, refused, unconfirmed): a login would only send the
        // stored password again, which may be the one the switch refuses, each time one more count
        // toward its lock-out. The window takes what the device manager holds now.
        if (outcome != QDialog::Accepted) {
            dlg()->takeManagerLogin();
            return;
        }

        // Log in again, once, with the new password the change handed to the device manager.
        dlg()->runSwitchWork<bool>(
            [](const std::string &ip, SW_AUTH_INFO_S &, bool &) {
                auto manager = CDeviceManage::getInstance();
                ADDED_DEVICE_S now;
                if (manager->findAddedDevice(ip, &now) != 0)
                    return int(RC_CLIENT);
                // A pair found held back meanwhile (a pass refused it) is not sent: refreshDevice asks.
                manager->refreshDevice(ip, nullptr);
                return int(RC_OK);
            },
            [this](PageWorkResult<bool> &) {
                // A refresh that ends before the login (the switch is gone) or after it (no system
                // information, another switch at the address) still leaves the list with the dialog's
                // record, the password that works now.
                dlg()->takeManagerLogin();
            });
    }

    QTableWidget *m_userTable = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeUserPage(CConfigDlg *dlg)
{
    return std::make_unique<CUserPage>(dlg, PAGE_USER);
}
