// One page of the configuration window.
#include "swconfig/configpage.h"

#include "common/failuretoast.h"
#include "common/tablehelper.h"
#include "swconfig/configdlg.h"
#include "swconfig/configtable.h"
#include "swconfig/subconfdlg.h"

#include <QRadioButton>

// The window is the page's QObject parent, and m_pageId is the index that reload passes to
// reloadPage.
CConfigPage::CConfigPage(CConfigDlg *dlg, int pageId)
    : QObject(dlg)
    , m_dlg(dlg)
    , m_pageId(pageId)
{
}

CConfigPage::~CConfigPage() = default;

Ui::configDialog *CConfigPage::form() const
{
    return m_dlg->form();
}

void CConfigPage::reload(bool reportFailure)
{
    m_dlg->reloadPage(m_pageId, reportFailure);
}

void CConfigPage::reloadAfterDialog(int result)
{
    // The dialog has already told the operator about refused credentials, so a read with them is
    // not attempted.
    if (result == CSubConfDlg::CredentialsRefused)
        return;
    // An accepted dialog reloads and reports a failed read; a cancelled one reloads quietly.
    reload(result == QDialog::Accepted);
}

QWidget *CConfigPage::makeRowSwitch(CTableHelper *helper, int column, const QString &objectName, bool on,
                                    RowSwitchSet set, bool reloadAfter)
{
    QRadioButton *radio = nullptr;
    QWidget *cell = makeRowRadio(objectName, on, &radio);
    QTableWidget *table = helper->table();
    QObject::connect(radio, &QRadioButton::clicked, this, [=](bool checked) {
        // The key comes from the radio button's position in the table, not from a captured row.
        const QString key = helper->rowKey(rowOfCellWidget(table, radio));
        if (key.isEmpty())
            return;
        // Found again by its key: the table may have been refilled meanwhile.
        auto turnBack = [=] {
            if (auto *row = cellChild<QRadioButton>(table, helper->rowOf(key), column, objectName))
                row->setChecked(!checked);
        };
        // turnBack is also given as the third argument, for a set the window's gate keeps back, so
        // the switch still returns to the device's state.
        m_dlg->runSwitchWork<bool>(
            [set, key, checked](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return set(ip, auth, key, checked); },
            [=](PageWorkResult<bool> &r) {
                // Any nonzero code is a failure: the toast shows and the switch flips back to
                // !checked.
                if (r.code != 0) {
                    showFailureToast(m_dlg);
                    turnBack();
                }
                // The failure was told already: one operation, one toast.
                if (reloadAfter)
                    reload(r.code == 0);
            },
            turnBack);
    });
    return cell;
}
