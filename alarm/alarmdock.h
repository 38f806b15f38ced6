// The alarm strip at the bottom of the main window: a blinking icon, the latest alarm, and a fold-out
// table of all alarms.
#pragma once

#include <QDockWidget>
#include <QVariant>

#include <memory>

class CAlarmTableSync;
class CheckBoxHeaderView;
class CCoalescedRefresh;
class CTableHelper;
class QLabel;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;

class CAlarmDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit CAlarmDock(QWidget *parent = nullptr);
    ~CAlarmDock() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Sets the header texts again and rebuilds the table in the language now in force.
    void retranslateUi();
    // Rebuilds the table from the alarm store, newest first.
    void refreshTable();
    // Takes the alarms the dock has not shown yet, now, as one batch: the new rows, the newest alarm's
    // line and the blink.
    void takeNewAlarms();
    // Shows a line of the client's own in place of the latest alarm (until the next alarm).
    void showNotice(const QString &text);

Q_SIGNALS:
    // The operator asks for the full alarm page.
    void alarmDockMax();
    // The operator deleted every alarm here: other views of the store follow.
    void alarmsCleared();

public Q_SLOTS:
    void onDeleteAlarm();
    // Every alarm was deleted elsewhere (the alarm page): the latest alarm's line goes with them, as
    // after the dock's own delete, and the table is filled again.
    void onAlarmsCleared();
    void onShowAlarm();
    void onLockDock();
    void onOpenAlarmPage();
    void onHideDock();
    void onCheckBoxStateChange();
    // New alarms are in the store. The dock takes all it has not shown in one batch, soon after, so a
    // flood costs one update per batch; the value is not needed.
    void onRecvAlarm(QVariant alarmdata);
    void onBlinkLabel();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void initStatusBar();
    void initTable();
    void setHeaderTexts();

    QStatusBar *m_statusBar = nullptr;
    QLabel *m_iconLabel = nullptr;
    QToolButton *m_deleteBtn = nullptr;
    QLabel *m_alarmLabel = nullptr;
    QToolButton *m_lockBtn = nullptr;
    QToolButton *m_pageBtn = nullptr;
    QToolButton *m_foldBtn = nullptr;
    QTableWidget *m_table = nullptr;
    CheckBoxHeaderView *m_headerView = nullptr;
    CTableHelper *m_helper = nullptr;
    QWidget *m_tableContainer = nullptr;
    bool m_unfixed = true;
    QTimer *m_blinkTimer = nullptr;
    int m_blinkCount = 0;
    CCoalescedRefresh *m_refresh = nullptr;
    std::unique_ptr<CAlarmTableSync> m_sync;
};
