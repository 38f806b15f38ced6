// The alarm page of the main window: every alarm since start, newest first, with a search line
// and a button that deletes them all.
#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>

class CAlarmTableSync;
class CheckBoxHeaderView;
class CCoalescedRefresh;
class CTableHelper;
class QLineEdit;
class QTableWidget;
class QToolButton;

class CAlarmPage : public QWidget
{
    Q_OBJECT
public:
    explicit CAlarmPage(QWidget *parent = nullptr);
    ~CAlarmPage() override;

    // Sets every text again and rebuilds the table in the language now in force.
    void retranslateUi();
    // Rebuilds the table from the alarm store, newest first, and applies the search again.
    void refreshTable();
    // Takes the alarms the page has not shown yet, now, as one batch, and applies the search again.
    void takeNewAlarms();
    // The number texts of the checked rows.
    QStringList selectedNumbers() const;

Q_SIGNALS:
    // The operator deleted every alarm here: other views of the store follow.
    void alarmsCleared();

public Q_SLOTS:
    void onSearchTable();
    void onCheckboxClicked();
    void onClearAlarmTable();
    void onHeaderClicked(int index);
    void onCheckBoxStateChange(bool bState);
    // New alarms are in the store. The page takes all it has not shown in one batch, soon after; the
    // value is not needed.
    void onRecvAlarm(QVariant alarmdata);

private:
    void initView();
    void setTexts();

    QToolButton *m_clearBtn = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    CheckBoxHeaderView *m_checkHeaderView = nullptr;
    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
    CCoalescedRefresh *m_refresh = nullptr;
    std::unique_ptr<CAlarmTableSync> m_sync;
};
