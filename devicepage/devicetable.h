// The device table page: the managed switches with their state, kept current by polling the device
// manager, with the search, the selection, delete and the device.csv export.
#pragma once

#include "core/records.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CTableHelper;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTableWidget;
class QTimer;
class QToolButton;

// The page polls CDeviceManage (which sends no notifications): once after the manager's start-up, every
// 30 s, and after each of its own operations. A poll rebuilds the rows only when a switch was added,
// removed, renamed or changed its identity; otherwise it refreshes the state cells and the row buttons
// in place, keeping checks, hidden rows and the scroll position.
//
// Row operations (the four buttons of a row) and the tool-row add buttons live in devicetable_rowops.cpp.
// An operation whose window is not built yet has its button disabled (operationBuilt()). A row slot gets
// its switch with senderIp() as its first step, before anything waits, and after a wait finds the row
// again with rowOfIp() (-1 when a rebuild meanwhile removed it), never with a row number kept across the
// wait; showRowState() then restyles that row.
class CDeviceTable : public QWidget
{
    Q_OBJECT
public:
    enum class Operation {
        WebInterface,   // detailBtn, on_detail_clicked
        Configuration,  // settingBtn, on_set_clicked
        Network,        // on_modify_clicked
        Refresh,        // on_flushdev_clicked
        SearchAdd,      // add_btn, on_find_clicked
        ManualAdd,      // create_btn, onAddDeviceClicked
    };
    // Whether the operation's window exists yet: its buttons are disabled until it does.
    static bool operationBuilt(Operation op);
    // Tests: while a hook is set it answers operationBuilt(); returns the hook it replaces.
    using BuiltHook = std::function<bool(Operation op)>;
    static BuiltHook setOperationBuiltHook(BuiltHook hook);

    // Identity of the lists the rows were built from: same count and, entry by entry, the same devName
    // and discovered-device identity (DISCOVERED_DEVICE_S::operator==). Login state, netmask, gateway,
    // DNS and ports are left out, so their changes are refreshed in place.
    static bool sameList(const std::vector<ADDED_DEVICE_S> &a, const std::vector<ADDED_DEVICE_S> &b);

    explicit CDeviceTable(QWidget *parent = nullptr);
    ~CDeviceTable() override;

    // Every text of the page in the language now in force, then updateTable().
    void retranslateUi();
    // The first fill: waits off the GUI thread, behind the busy overlay, until the device manager has
    // logged in to the saved switches, then fills the table. Returns at once.
    void startInitialLoad();
    // Brings the rows in line with the manager's added list: 0, or RC_EMPTY_LIST with the no-data row.
    int updateTable();
    // Refreshes the state cells, column 2 and the row buttons of the rows from m_devices.
    void updateOnlineState();
    // Hides the rows that do not match the two filters; shows the no-data row when none is left.
    void applyFilter();

    // For the row operations: the IP of the row whose button sent the running slot ("" for any other
    // sender), the row that holds ip now (-1 when none does), and the state styling of one row.
    QString senderIp() const;
    int rowOfIp(const QString &ip) const;
    void showRowState(int row, int loginState);
    // The same with the state chip's tip given (empty: none).
    void showRowState(int row, int loginState, const QString &tip);
    // The row of ip, where listed, shows the state the device manager holds now.
    void showManagersState(const QString &ip);

    QTableWidget *table() const { return m_table; }
    CTableHelper *tableHelper() const { return m_helper; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    // The IPs of the checked rows, in the order they were checked.
    QStringList selectedIps() const;
    // True while the no-data row stands in for an empty list: the next poll builds the rows.
    bool needRebuild() const { return m_needRebuild; }
    // True from startInitialLoad() until its first fill is done.
    bool initialLoadRunning() const { return m_initialLoadRunning; }

public Q_SLOTS:
    // Row and tool-row operations (devicetable_rowops.cpp).
    void on_detail_clicked();
    void on_find_clicked();
    void on_set_clicked();
    void on_modify_clicked();
    void on_flushdev_clicked();
    void onAddDeviceClicked();

    // Table-wide actions (devicetable_actions.cpp).
    void on_delete_clicked();
    void onExportdevClicked();
    void onHeaderClicked(int index);
    void onSearchTable();
    void onResetSearch();
    void on_load_added_dev();
    void onShowToolTip(const QModelIndex &index);

    void onTimerRefresh();
    // Empties the selection and polls the manager; the receiver of the add dialogs' "list changed".
    void reloadTable();

Q_SIGNALS:
    // The first fill after startInitialLoad() is done.
    void initialLoadFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Widens every column whose title is wider than it in the language now in force.
    void fitColumnsToTitles();
    // The built-in answer of operationBuilt() (devicetable_rowops.cpp).
    static bool operationReady(Operation op);
    // After a refresh of ip that gave result: the message of the result (and the re-login it may lead
    // to); returns the login state the row shows from then on.
    int refreshResultState(const QString &ip, int result);
    // The question for the cause the manager holds the switch's pair back for, and on OK the login
    // dialog: the state the switch is in afterwards (the held one on Cancel).
    int offerTypedLogin(const QString &ip, const ADDED_DEVICE_S &held, LoginCause cause);
    int stateAfterLogin(const QString &ip);
    // `question` in a yes/no box, and the login dialog when the operator says yes; returns whether a
    // login the switch accepted followed. Also what a configuration window offers when the switch
    // refuses its credentials (installed as its login offer).
    static bool askToLogIn(const QString &ip, const QString &question);
    // The row refresh's question where the login failed without a refusal the manager keeps.
    static QString loginAgainQuestion();
    // The delete button's question for the checked switches.
    QString deleteQuestion(const QStringList &ips) const;
    void initView();
    void setTexts();
    void rebuildRows();
    void showNoDataRow();
    void buildRow(int row, const ADDED_DEVICE_S &device);
    // Why the switch is offline, for its state chip's tip.
    static QString stateTip(const ADDED_DEVICE_S &device);
    QWidget *makeStateCell(int loginState, const QString &tip);
    QWidget *makeOperationsCell(const QString &ip, int loginState);
    static QStringList rowButtonTips();
    void applyState(QLabel *label, int loginState, const QString &tip);
    void applyButtons(QWidget *operations, int loginState);

    CTableHelper *m_helper = nullptr;
    QTableWidget *m_table = nullptr;
    std::vector<ADDED_DEVICE_S> m_devices;
    QString m_nameFilter;
    QString m_ipFilter;
    bool m_needRebuild = false;
    bool m_initialLoadRunning = false;
    QTimer *m_refreshTimer = nullptr;
    // Ends the first load's wait when the page goes before the manager is ready.
    std::shared_ptr<std::atomic<bool>> m_alive;

    QLabel *m_nameLabel = nullptr;
    QLabel *m_ipLabel = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_ipEdit = nullptr;
    QToolButton *m_searchBtn = nullptr;
    QToolButton *m_resetBtn = nullptr;
    QToolButton *m_addBtn = nullptr;
    QToolButton *m_createBtn = nullptr;
    QToolButton *m_deleteBtn = nullptr;
    QToolButton *m_exportBtn = nullptr;
    QLabel *m_flushLabel = nullptr;

    // The row buttons' pictures, made once, in the order of the operations cell.
    QVector<QIcon> m_rowIcons;
};
