// The search-and-add window: every device found on the network, refreshed every 5 s, with the
// operations on one device or on the checked ones.
#pragma once

#include "core/records.h"
#include "devicemanage/devicemanage.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CDeviceAddDlg;
class CTableHelper;
class QLabel;
class QTableWidget;
class QTimer;
class QToolButton;

namespace Ui {
class OnlinedevDialog;
}

// Usage (the device table's search-and-add button; the dialog deletes itself when it closes):
//
//     auto *dlg = new COnlinedevDlg;
//     connect(dlg, &COnlinedevDlg::reloadDevSig, this, &CDeviceTable::reloadTable);
//     dlg->onTimerExec();      // shows what is known at once
//     dlg->exec();
//
// Rows are keyed by the device's MAC, so two devices announcing the same address keep two rows and
// each row's buttons act on its own record. The selection is one list of (address, record) pairs in
// the order the rows were checked: refreshes keep it (a device that left the network stays in it until
// the operator empties it), and batch operations take address and record from the same pair.
class COnlinedevDlg : public QDialog
{
    Q_OBJECT
public:
    COnlinedevDlg();
    ~COnlinedevDlg() override;

    // The clock of the refresh: tests and benchmarks drive onTimerExec themselves.
    QTimer *refreshTimer() const { return m_refreshTimer; }
    QTableWidget *table() const { return m_onlineTable; }
    // Rows are listed at once and given their check box and buttons a slice per turn of the event
    // loop, those in sight first, and the widgets of rows that went are deleted in the same turns:
    // true while some rows still wait for theirs, or such widgets for their deletion.
    bool rowWidgetsPending() const;
    // Says that the device list is full and some devices are not listed.
    QLabel *overflowLabel() const { return m_overflowLabel; }
    CDeviceAddDlg *addDialog() const { return m_addDlg; }

    struct Selected
    {
        QString ip;
        DISCOVERED_DEVICE_S dev;
    };
    const QList<Selected> &selection() const { return m_selected; }

    // Where the rows come from: the device manager's discovered list, or a list a benchmark hands in,
    // larger than the manager's list may hold (nullptr: the manager's again).
    using DeviceSource = std::function<void(std::vector<DISCOVERED_DEVICE_S> &out)>;
    static void setDeviceSource(DeviceSource source);

    // What the dialog shows in place of its no-data row once the capture has stopped (its program
    // ended, or is silent); the main window tells it too.
    static QString discoveryStoppedText(CDeviceManage::CaptureState state);

Q_SIGNALS:
    // The managed list may have changed: the device table reloads.
    void reloadDevSig();

public Q_SLOTS:
    void filterOnlineDev();
    void resetSearchInfo();
    void modifyOnlineDev();
    void onAddDevBtnClicked();
    void onAddMultiDevClicked();
    void addOnlineDev(QString dev_name, QString dev_ip, QString user_name, QString passwd);
    void exportOnlineDev();
    void refreshOnlineDev();
    void onModifyPasswdBtnClicked();
    void modifyNetworkInfo();
    void closeOnlineDlg();
    void onAddDevResult(QList<QString> fail_list);
    // The poll: copies the discovered list and rebuilds the rows only when a shown field changed.
    void onTimerExec();
    void onFlushSelectedDev();

private:
    void initView();
    bool followList(std::vector<DISCOVERED_DEVICE_S> &next);
    void turnRowsOver(std::vector<DISCOVERED_DEVICE_S> &next);
    // The row's texts and key; the check box and operations cell are made once per row
    // (makeRowWidgets) and kept, only the add button following the device's "added" mark (refillRow).
    void fillTexts(int row, const DISCOVERED_DEVICE_S &dev);
    void refillRow(int row, const DISCOVERED_DEVICE_S &dev);
    // Gives the rows in sight their widgets, then other rows for at most `budgetNs`, then (deleteGone)
    // deletes widgets of rows that went in what is left of it, and comes back at the next turn of the
    // event loop while rows or such widgets are left.
    void makeRowWidgets(qint64 budgetNs, bool deleteGone = true);
    void makeSomeRows(int rows, qint64 budgetNs);
    QWidget *makeOperations(const DISCOVERED_DEVICE_S &dev);
    QToolButton *makeAddButton(QWidget *cell, const QString &mac);
    // The list the rows show now, indexed by MAC.
    void takeDevices(std::vector<DISCOVERED_DEVICE_S> &&devs);
    // The record behind a row button (by the MAC it carries), or null when the device has gone.
    const DISCOVERED_DEVICE_S *senderDevice() const;
    const DISCOVERED_DEVICE_S *deviceByMac(const QString &mac) const;
    // Follows the operator's checks into the selection list.
    void onChecksChanged();
    // Empties the selection and unchecks every row.
    void clearSelection();
    void showAllRows();
    void noSelectionBox();
    // The capture has stopped: the rows go and the table says so instead of "no data".
    void showDiscoveryStopped(CDeviceManage::CaptureState state);
    // The capture runs again (a silent program answered): the table shows the list once more.
    void discoveryGoesOn();
    // Every second, apart from the refresh: the stopped text, or the list again, follows the capture
    // within a second of its change.
    void watchCapture();

    Ui::OnlinedevDialog *ui;
    QTableWidget *m_onlineTable = nullptr;
    QLabel *m_overflowLabel = nullptr;
    CTableHelper *m_table = nullptr;
    CDeviceAddDlg *m_addDlg = nullptr;
    std::vector<DISCOVERED_DEVICE_S> m_onlineDevs;
    std::unordered_map<std::string, size_t> m_indexOfMac; // into m_onlineDevs
    QList<Selected> m_selected;
    QTimer *m_refreshTimer = nullptr;
    QTimer *m_captureWatch = nullptr;
    QTimer *m_rowWidgetTimer = nullptr;
    int m_nextUnmadeRow = 0; // the rows above it have their widgets (back to 0 at each change of the list)
    bool m_restoring = false; // checks set by a rebuild are not the operator's
    bool m_discoveryStopped = false;
    CDeviceManage::CaptureState m_stoppedState = CDeviceManage::CaptureState::Running;
};
