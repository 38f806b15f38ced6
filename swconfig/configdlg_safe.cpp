// The locked-address page of the configuration window: the client addresses the switch has locked out
// after failed logins, unlocked when checked, one from its row, or all at once.
#include "common/msgbox.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configtable.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QToolButton>

namespace {

struct SafeData
{
    std::vector<std::string> ips;
};

// Loader: fills SafeData::ips with the locked addresses and returns the code of getSwitchLockIP.
int loadSafeInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SafeData &out)
{
    return getSwitchLockIP(ip, auth, &out.ips);
}

class CSafePage : public CConfigPageOf<SafeData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CSafePage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_SAFE, &loadSafeInfo)
    {
    }

    // Both unlock buttons share one icon. The search line filters rows live, which is why
    // onUnlockAllIP walks every row rather than the visible ones.
    void build() override
    {
        Ui::configDialog *f = form();
        for (QToolButton *btn : {f->unlock_btn, f->unlockall_btn}) {
            btn->setIconSize(QSize(24, 24));
            btn->setIcon(QIcon(QStringLiteral(":/res/images/unlock.png")));
            btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        QObject::connect(f->unlock_btn, &QToolButton::clicked, this, &CSafePage::onUnlockIP);
        QObject::connect(f->unlockall_btn, &QToolButton::clicked, this, &CSafePage::onUnlockAllIP);

        m_safeTable = new QTableWidget(dlg());
        m_safeTable->setObjectName(QStringLiteral("m_safeTable"));
        m_helper = setupConfigTable(m_safeTable, {QString(), tr("IP地址"), tr("操作")}, true, {70, 350, 250});
        setupSearchLine(f->lock_line);
        m_helper->setLiveSearch(f->lock_line);
        f->verticalLayout_4->addWidget(m_safeTable);
    }

protected:
    // The address set in column 1 is the row's key. onUnlockIP and onUnlockOneIP send the keys
    // they read as the addresses to unlock.
    void fillData(const SafeData &data) override
    {
        m_lockIps = data.ips;
        m_helper->fill(int(data.ips.size()), [&](int row) {
            m_helper->setText(row, 1, QString::fromStdString(data.ips[size_t(row)]));
            QToolButton *btn = nullptr;
            m_safeTable->setCellWidget(row, 2,
                                       makeRowButton(m_safeTable, QStringLiteral("unlockone_btn"),
                                                     QStringLiteral(":/res/images/unlock.png"), tr("解锁设备"), &btn));
            QObject::connect(btn, &QToolButton::clicked, this, &CSafePage::onUnlockOneIP);
        });
        if (data.ips.empty())
            m_helper->showNoData(CTableHelper::lightNoData());
    }

private:
    // A type 0 box. Only an exec() result of 1 counts as yes; any other result, closing the box
    // included, is no.
    static bool confirmed(const QString &text)
    {
        CMsgBox box(0, tr("解锁设备"), text);
        box.setFixedWidth(400);
        return box.exec() == 1;
    }
    // The question names what it unlocks, so the operator sees which addresses the checks picked; a long
    // choice names its first few and the count.
    static QString unlockQuestion(const QStringList &ips)
    {
        // Up to three addresses are named in full. With five, the first three are joined by the
        // translated separator and the count 5 follows.
        constexpr int kNamed = 3;
        if (ips.size() <= kNamed)
            return tr("解锁 %1？").arg(ips.join(tr("、")));
        return tr("解锁 %1 等 %2 个地址？").arg(ips.mid(0, kNamed).join(tr("、"))).arg(ips.size());
    }
    static void tell(const QString &text)
    {
        CMsgBox box(2, tr("提示"), text);
        box.exec();
    }

    // A cancelled question still reloads the page with false, as a failed unlock does.
    void onUnlockIP()
    {
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            tell(tr("请选择要解锁的IP地址!"));
            return;
        }
        if (!confirmed(unlockQuestion(keys))) {
            reload(false);
            return;
        }
        std::vector<std::string> ips;
        for (const QString &key : keys)
            ips.push_back(key.toStdString());
        // isAll 0: only the listed addresses are sent.
        unlock(ips, 0, tr("解锁成功!"));
    }

    // With no sending button, or a row whose key is empty, nothing happens and no question is
    // asked.
    void onUnlockOneIP()
    {
        auto *btn = qobject_cast<QToolButton *>(sender());
        const QString key = btn ? m_helper->rowKey(rowOfCellWidget(m_safeTable, btn)) : QString();
        if (key.isEmpty())
            return;
        if (!confirmed(unlockQuestion({key}))) {
            reload(false);
            return;
        }
        unlock({key.toStdString()}, 0, tr("解锁成功!"));
    }

    void onUnlockAllIP()
    {
        // Either an empty table or an empty list from the last load counts as nothing to unlock.
        if (m_helper->dataRowCount() == 0 || m_lockIps.empty()) {
            tell(tr("当前没有锁定的IP地址!"));
            return;
        }
        if (!confirmed(tr("确认要解锁所有IP地址吗？"))) {
            reload(false);
            return;
        }
        // Every row, those a search hides as well.
        std::vector<std::string> ips;
        for (int row = 0; row < m_safeTable->rowCount(); ++row) {
            const QString key = m_helper->rowKey(row);
            // Rows with an empty key are skipped, so only real addresses are sent.
            if (!key.isEmpty())
                ips.push_back(key.toStdString());
        }
        // isAll 1 goes together with the full address list.
        unlock(ips, 1, tr("解锁所有IP成功!"));
    }

    // The refill after the reload clears every check and shows the switch's list as it is now.
    void unlock(const std::vector<std::string> &ips, int isAll, const QString &doneText)
    {
        // ips and isAll are copied into the work lambda, so it does not depend on the caller's
        // vector.
        dlg()->runSwitchWork<bool>(
            [ips, isAll](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                return unlockSwitchIP(ip, auth, ips, isAll);
            },
            [this, doneText](PageWorkResult<bool> &r) {
                // A code of 0 is success here; the reload gets true only then.
                tell(r.code == 0 ? doneText : tr("解锁失败!"));
                reload(r.code == 0);
            });
    }

    QTableWidget *m_safeTable = nullptr;
    CTableHelper *m_helper = nullptr;
    // Refreshed by each fillData; onUnlockAllIP reads it only to tell whether the last load found
    // anything.
    std::vector<std::string> m_lockIps;   // of the last good load
};

} // namespace

std::unique_ptr<CConfigPage> makeSafePage(CConfigDlg *dlg)
{
    return std::make_unique<CSafePage>(dlg);
}
