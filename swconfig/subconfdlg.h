// The frame every sub-dialog of the configuration window derives from.
#pragma once

#include "core/records.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

namespace Ui {
class SysconfDialog;
}

// Owns the shared form (title bar, content grid, OK/Cancel), its look, and the dialog's own copy of the
// switch's login record, handed back to the device manager when the dialog is destroyed. A sub-dialog
// gives only its content (in its constructor, on ui->content_gridLayout) and its apply step (apply(),
// run by OK). Run it as `(new CFooConfDlg(ip, ...))->exec();`: it deletes itself inside exec, so the
// hand-back has happened when exec returns and the opening slot reloads its page.
class CSubConfDlg : public QDialog
{
    Q_OBJECT
public:
    // staysOnTop: every sub-dialog but the PoE one stays above other windows.
    explicit CSubConfDlg(QString ip, bool staysOnTop = true);
    ~CSubConfDlg() override;

    // The form's look on any dialog built on it (the device page's re-login dialog uses it too).
    static void applyLook(QDialog *dlg, Ui::SysconfDialog *ui);

protected:
    // OK: validate, send, report; close() when done.
    virtual void apply() = 0;
    // Runs `work` on the pool behind the busy overlay with the address and a copy of m_authInfo,
    // takes the updated record back and returns work's result.
    int runSwitchWork(const std::function<int(const std::string &ip, SW_AUTH_INFO_S &auth)> &work);
    // The dialog's height (its width is always 500).
    void setDialogHeight(int height);

    Ui::SysconfDialog *ui;
    QString m_ip;
    SW_AUTH_INFO_S m_authInfo;
};
