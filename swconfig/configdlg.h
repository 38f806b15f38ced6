// The configuration window of one managed switch: navigation tree, page stack, page loads.
#pragma once

#include "common/pagework.h"
#include "core/records.h"
#include "core/resultcode.h"
#include "swconfig/configpage.h"
#include "swconfig/requestgate.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWaiting;
class QScrollArea;
class QTimer;
class QTreeWidgetItem;
class QWidget;
namespace Ui {
class configDialog;
}

// Opened by openConfigDlg() for one switch of the device manager's list. The window keeps its own copy
// of the switch's login record (m_authInfo) for every request it and its pages make, and hands it back
// to the device manager when it is destroyed (WA_DeleteOnClose).
//
// Every request runs on the thread pool behind the busy overlay (runPageWork of common/pagework.h, for
// the page loads and through runSwitchWork): the work gets the address and a copy of the login record,
// and the GUI thread takes the updated record back when the work has ended. Pages are made from
// configPageTable(); see configpage.h.
class CConfigDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CConfigDlg(QString ip);
    ~CConfigDlg() override;

    // The opener's steps: the window application-modal and shown, the overlay over it while the port
    // map loads, PAGE_USER current, centred over `over` (when given). Returns the window, which
    // deletes itself when closed.
    static CConfigDlg *openConfigDlg(const QString &ip, QWidget *over);

    // Runs the page's filler on the data of its last good load and makes the page current. An id
    // outside the stack, or one without a page, shows the maintenance page with no filler.
    void showPageInfo(int page);
    // Loader (behind the overlay) then filler, through the request gate (swconfig/requestgate.h). A failed
    // reload shows the page as it was (the data of its last good load) and, with reportFailure, the
    // failure toast; a refusal of the credentials is told as such instead.
    void reloadPage(int page, bool reportFailure = true);

    // For pages and their slots (GUI thread).
    Ui::configDialog *form() const { return ui; }
    const QString &ip() const { return m_ip; }
    std::string ipText() const { return m_ip.toStdString(); }
    SW_AUTH_INFO_S &authInfo() { return m_authInfo; }
    const std::map<QString, PORT_INFO_S> &portMap() const { return m_portMap; }
    // For the slots that open a sub-dialog needing the port map: runs open() with the map at hand. The
    // map is read once at opening; when that read failed it is read again now, behind the overlay, and
    // when that fails too the failure toast shows and open() is not called (a dialog without the map
    // could only refuse every port).
    void withPortMap(std::function<void()> open);
    // A set (or any other request) of a page: `work(ip, auth, data)` runs on the pool behind the busy
    // overlay with a copy of the window's login record; on the GUI thread the window takes the record
    // back and then calls `done(result)` (PageWorkResult<Data>: code, data). Returns at once; `done` is
    // not called when the window is destroyed meanwhile. A set with nothing to read uses Data = bool and
    // captures its input by value:
    //
    //     dlg()->runSwitchWork<bool>(
    //         [info](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return editSwitchClock(ip, auth, info); },
    //         [this](PageWorkResult<bool> &r) { if (r.code != 0) showFailureToast(this); reload(); });
    //
    // The request passes the gate first: with credentials the device manager holds as refused nothing is
    // sent. Then, and when the switch refuses the credentials the request carried (60093, 60094), the
    // operator is told so and offered a new login, and `refused()` runs in place of `done`: it undoes what
    // the page did ahead of the answer (a row switch already turned); `done` would show a bare failure or
    // read again with the refused pair.
    template <typename Data, typename Work, typename Done>
    void runSwitchWork(Work work, Done done, std::function<void()> refused = {})
    {
        if (!passGate()) {
            if (refused)
                refused();
            return;
        }
        runPageWork<Data>(this, ipText(), m_authInfo, std::move(work),
                          [this, done = std::move(done), refused = std::move(refused)](PageWorkResult<Data> &r) mutable {
                              m_authInfo = r.auth;
                              if (refusesLogin(r.code)) {
                                  takeRefusal(r.auth, r.code);
                                  if (refused)
                                      refused();
                                  // After a login the switch accepted, the window goes on with it.
                                  if (tellRefusal(m_ip, r.code))
                                      takeManagerLogin();
                                  return;
                              }
                              done(r);
                          });
    }
    // Before a request the window makes by itself (a timed refresh, the reload after a set): the window
    // takes the record the device manager holds now, which a re-login or another window may have made
    // newer than its own. False when those credentials are rejected (2): nothing is to be sent with them.
    // Tells nothing (see passGate).
    bool takeManagerLogin();
    // The page object of an id, or null when the page is absent.
    CConfigPage *page(int id) const;

    // Set by the opener: the overlay shown while the port map loads.
    QPointer<CWaiting> m_waiting;

    // The close button's slot (a plain function, connected by pointer, so no name-based connection
    // looks for a "confdlg" object).
    void on_confdlg_close();

public slots:
    void treeWidgetItemChanged(QTreeWidgetItem *item, int column);
    void onTimerLoadData();

private:
    void initNaviTree();
    // Runs the page's loader behind an overlay, keeps its data for showPageInfo and then calls
    // `then(code)` (at once, with 0, for a page without a loader).
    void loadPageData(int page, std::function<void(int code)> then);
    // takeManagerLogin, and in state 2 the operator told and offered a login (passRequestGate): false
    // when nothing is to be sent.
    bool passGate();
    // A request refused for the credentials it carried (refused): see refusedLogin (subconfdlg.h).
    void takeRefusal(const SW_AUTH_INFO_S &refused, int code);

    Ui::configDialog *ui;
    QString m_ip;
    SW_AUTH_INFO_S m_authInfo;
    SW_AUTH_INFO_S m_openedAuth;                         // as last taken from the device manager
    QTimer *m_loadTimer = nullptr;
    QScrollArea *m_pageArea = nullptr;                   // the pages scroll in it on a small screen
    std::map<QString, PORT_INFO_S> m_portMap;
    bool m_portMapRead = false;                          // the port list was read whole
    std::vector<std::unique_ptr<CConfigPage>> m_pages;   // by page id; null where a page is absent
    std::vector<CONFIG_PAGE_LOAD_S> m_loaded;            // by page id: the data of the last load
};
