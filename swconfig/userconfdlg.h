// The password dialog of the configuration window's user page.
#pragma once

#include "devicemanage/devicemanage.h"
#include "swconfig/subconfdlg.h"

class QLabel;
class QLineEdit;

class CUserConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    CUserConfDlg(QString ip, QString userName);
    ~CUserConfDlg() override;

public slots:
    void onSetUserPasswd();

protected:
    void apply() override { onSetUserPasswd(); }
    // SetPasswd's 60093 is most often the switch refusing the current password typed in the dialog, which
    // says nothing of the stored credentials; they are refused only when the switch refused the pair the
    // change was signed with (the device manager then holds them as rejected), or locked this computer out.
    bool refusesCredentials(int code, const SW_AUTH_INFO_S &auth) const override
    {
        return refusesPair(code, auth.loginState);
    }

private:
    // What became of a change whose reply was lost.
    struct PasswdCheck
    {
        bool replyLost = false; // the change got no reply, so the new password was tried once
        int loginCode = 0;      // that login's result
        bool pairRefused = false; // the switch refused the stored pair, not the typed current password
        CDeviceManage::ListSave listSave; // the list could not be saved before the change, or after it
    };

    void initView();
    // The switch's answer to the change.
    void passwordSet(int rc, const PasswdCheck &check);
    // Marks an edit red and shows why under it.
    void refuse(QLineEdit *edit, const QString &why);

    QString m_userName;
    QLabel *m_oldLabel = nullptr;
    QLabel *m_newLabel = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_oldEdit = nullptr;
    QLineEdit *m_newEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
};
