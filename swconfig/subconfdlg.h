// The frame every sub-dialog of the configuration window derives from.
#pragma once

#include "common/pagework.h"
#include "core/records.h"
#include "core/resultcode.h"
#include "swconfig/requestgate.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace Ui {
class SysconfDialog;
}

// Owns the shared form (title bar, content grid, OK/Cancel), its look, and the dialog's own copy of the
// switch's login record, handed back to the device manager when the dialog is destroyed (unless a
// request still runs then). A sub-dialog
// gives only its content (in its constructor, on ui->content_gridLayout) and its apply step (apply(),
// run by OK). Run it as `(new CFooConfDlg(ip, ...))->exec();`: it deletes itself inside exec, so the
// hand-back has happened when exec returns and the opening slot reloads its page.
// Whether a window changed what the device manager holds of a login beyond its nonce: the credentials or
// the login state. A window that changed neither hands its record back without its state, so a state
// that a pass learnt meanwhile (offline, refused) is not set back to the one the window copied.
bool changedLogin(const SW_AUTH_INFO_S &opened, const SW_AUTH_INFO_S &now);
// A window's request refused for its credentials (code: 60093, 60094): the device manager hears at once
// which pair was refused, so the status pass does not send it again while the window stays open. Gives the
// record the window holds from then on: the manager's (rejected when it held that pair, else a newer one
// it learnt meanwhile), or the refused one marked rejected for a switch that left the list.
SW_AUTH_INFO_S refusedLogin(const QString &ip, const SW_AUTH_INFO_S &refused, int code);

class CSubConfDlg : public QDialog
{
    Q_OBJECT
public:
    // staysOnTop: every sub-dialog but the PoE one stays above other windows.
    explicit CSubConfDlg(QString ip, bool staysOnTop = true);
    ~CSubConfDlg() override;

    // The form's look on any dialog built on it (the device page's re-login dialog uses it too).
    static void applyLook(QDialog *dlg, Ui::SysconfDialog *ui);

    // Escape, Cancel, the close button and a close from the window system: ignored while a request
    // runs, so the dialog and the outcome it still has to show stay until the request has ended.
    void reject() override;
    // exec()'s result, in place of Rejected, once the switch has refused the dialog's credentials (a
    // wrong password, a lock-out of this computer) or the gate kept them back: the opening page then
    // reads nothing (the operator heard why already).
    static constexpr int CredentialsRefused = 2;
    void done(int result) override;

protected:
    // OK: validate, send, report; then done(Accepted) when the switch took the change, else close():
    // exec() tells the opening page whether its reload follows a change.
    virtual void apply() = 0;
    // Whether a request's result is the switch refusing the dialog's credentials; auth is the record the
    // request handed back.
    virtual bool refusesCredentials(int code, const SW_AUTH_INFO_S &auth) const
    {
        Q_UNUSED(auth)
        return refusesLogin(code);
    }
    // Runs `work(ip, auth, data)` on the pool behind the busy overlay with a copy of m_authInfo; on the
    // GUI thread takes the updated record back and calls `done(result)` (see CConfigDlg::runSwitchWork).
    // Until `done` is called, OK does nothing and the dialog does not close; `done` may close it.
    // The request passes the gate first (swconfig/requestgate.h): with credentials the device manager
    // holds as refused nothing is sent. Then, and when the switch refuses the credentials the request
    // carried, the operator is told so and offered a new login, `done` is not called and the dialog
    // stays open with what was typed: after a login the operator presses OK again.
    template <typename Data, typename Work, typename Done>
    void runSwitchWork(Work work, Done done)
    {
        if (!passRequestGate(m_ip, m_authInfo, m_openedAuth)) {
            m_credentialsRefused = true;
            return;
        }
        ++m_running;
        runPageWork<Data>(this, m_ip.toStdString(), m_authInfo, std::move(work),
                          [this, done = std::move(done)](PageWorkResult<Data> &r) mutable {
                              --m_running;
                              m_authInfo = r.auth;
                              if (refusesCredentials(r.code, r.auth)) {
                                  m_credentialsRefused = true;
                                  m_authInfo = refusedLogin(m_ip, r.auth, r.code);
                                  m_openedAuth = m_authInfo;
                                  refusalComing();
                                  // After a login the switch accepted, OK sends with that one.
                                  if (tellRefusal(m_ip, r.code)
                                      && takeManagersRecord(m_ip, m_authInfo, m_openedAuth))
                                      m_credentialsRefused = false;
                                  return;
                              }
                              done(r);
                          });
    }
    // Runs when the switch refused the credentials of a request of this dialog, before the operator is
    // told: a dialog whose apply sends several requests says here what the earlier ones changed.
    virtual void refusalComing() {}
    // A request of this dialog runs now.
    bool isRunning() const { return m_running > 0; }
    // The dialog's height, within 240 to 1200 (its width is always 500).
    void setDialogHeight(int height);
    // The ports of the chosen names, in their order. A name the map does not hold is never sent as some
    // other port: a box names it and the result is false.
    bool portsOfNames(const QStringList &names, const std::map<QString, PORT_INFO_S> &portMap,
                      std::vector<PORT_INFO_S> *ports);

    Ui::SysconfDialog *ui;
    QString m_ip;
    SW_AUTH_INFO_S m_authInfo;

private:
    int m_running = 0;
    bool m_credentialsRefused = false;
    SW_AUTH_INFO_S m_openedAuth;   // as last taken from the device manager
};
