// The alarm page of the main window: every alarm since start, newest first, with a search line
// and a button that deletes them all.
#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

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
};
