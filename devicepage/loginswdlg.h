// Asks once more for the login of one added switch whose login failed, and logs in to it with them.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace Ui {
class SysconfDialog;
}

// Usage (the device table's refresh, after the operator asked to log in again):
//
//     (new CLoginSwDlg(ip))->exec();     // deletes itself when it closes
//     // then read the switch's record again from the device manager
//
// The title names the switch, and the user field opens with the user name the list holds for it.
// OK with both fields filled sends the login (the password only as its MD5 digest) through the device
// manager on the thread pool, behind the busy overlay; the dialog reports a failure and closes whatever
// came of it. An empty field is marked and keeps the dialog open.
class CLoginSwDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CLoginSwDlg(QString devIp);
    ~CLoginSwDlg() override;

public Q_SLOTS:
    void onLoginSwitch();

private:
    void initView();
    void showFieldError(QLineEdit *edit, const QString &message);
    // Pool thread: the device manager's re-login, on copies only.
    static int loginTask(const std::string &ip, const std::string &user, const std::string &passwordHash);

    Ui::SysconfDialog *ui;
    QString m_devIp;
    QLabel *m_userLabel = nullptr;
    QLabel *m_passwdLabel = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLineEdit *m_passwdEdit = nullptr;
    bool m_busy = false;
};
