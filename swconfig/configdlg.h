// The configuration window of one managed switch: navigation tree, page stack, page loads.
#pragma once

#include "core/records.h"
#include "swconfig/configpage.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWaiting;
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
// Every request runs on the thread pool behind the busy overlay (runSwitchWork, and the page loads):
// the work gets the address and a copy of the login record, and the GUI thread takes the updated record
// back when the work has ended. Pages are made from configPageTable(); see configpage.h.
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

    // Runs the page's filler on the data of its last load and makes the page current. An id outside
    // the stack, or one without a page, shows the maintenance page with no filler.
    void showPageInfo(int page);
    // Loader (behind the overlay) then filler; the load's result is not examined.
    void reloadPage(int page);

    // For pages and their slots (GUI thread).
    Ui::configDialog *form() const { return ui; }
    const QString &ip() const { return m_ip; }
    std::string ipText() const { return m_ip.toStdString(); }
    SW_AUTH_INFO_S &authInfo() { return m_authInfo; }
    const std::map<QString, PORT_INFO_S> &portMap() const { return m_portMap; }
    // Runs `work` on the pool behind the busy overlay with the address and a copy of the login record,
    // takes the updated record back and returns work's result.
    int runSwitchWork(const std::function<int(const std::string &ip, SW_AUTH_INFO_S &auth)> &work);
    // Runs work that does not use the window's login record (the device manager's own calls) behind
    // the overlay.
    void runWork(const std::function<void()> &work);
    // The page object of an id, or null when the page is absent.
    CConfigPage *page(int id) const;

    // Set by the opener: the overlay shown while the port map loads.
    CWaiting *m_waiting = nullptr;

public slots:
    void treeWidgetItemChanged(QTreeWidgetItem *item, int column);
    void on_confdlg_close();
    void onTimerLoadData();

private:
    void initNaviTree();
    // Pool thread: the switch's ports by name (the first of a repeated name stays).
    bool loadPortList(SW_AUTH_INFO_S &auth, std::map<QString, PORT_INFO_S> &out) const;
    // Runs the page's loader behind an overlay; keeps its data for showPageInfo. Returns the code.
    int loadPageData(int page);

    Ui::configDialog *ui;
    QString m_ip;
    SW_AUTH_INFO_S m_authInfo;
    QTimer *m_loadTimer = nullptr;
    std::map<QString, PORT_INFO_S> m_portMap;
    std::vector<std::unique_ptr<CConfigPage>> m_pages;   // by page id; null where a page is absent
    std::vector<CONFIG_PAGE_LOAD_S> m_loaded;            // by page id: the data of the last load
};
