// The alarm page of the main window: every alarm since start, newest first, with a search line
// and a button that deletes them all.
#include "alarm/alarmpage.h"

#include "alarm/alarmmanage.h"
#include "alarm/alarmrow.h"
#include "alarm/coalescedrefresh.h"
#include "common/checkboxheaderview.h"
#include "common/msgbox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QSpacerItem>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

CAlarmPage::CAlarmPage(QWidget *parent)
    : QWidget(parent)
{
    // A flood of alarms must not keep the GUI thread rebuilding the table.
    m_refresh = new CCoalescedRefresh([this] { refreshTable(); }, this);
    initView();
}

CAlarmPage::~CAlarmPage() = default;

void CAlarmPage::setTexts()
{
    m_table->setHorizontalHeaderLabels({QString(), tr(" 序号"), tr(" 事件源"), tr(" 事件类型"), tr(" 事件级别"),
                                        tr(" 事件时间"), tr(" 描述")});
    m_clearBtn->setText(tr("全部删除"));
    m_searchEdit->setPlaceholderText(tr("请输入"));
}

void CAlarmPage::initView()
{
    m_table = new QTableWidget(0, 7, this);
    m_checkHeaderView = new CheckBoxHeaderView(0, QPoint(15, 5), QSize(20, 20), Qt::Horizontal, m_table);
    m_checkHeaderView->setObjectName(QStringLiteral("m_checkHeaderView"));
    m_table->setHorizontalHeader(m_checkHeaderView);
    connect(m_checkHeaderView, &CheckBoxHeaderView::checkStatusChange, this,
            [this](int state) { onCheckBoxStateChange(state != 0); });
    connect(m_checkHeaderView, &QHeaderView::sectionClicked, this, &CAlarmPage::onHeaderClicked);

    m_clearBtn = new QToolButton(this);
    m_clearBtn->setObjectName(QStringLiteral("clear_alarm"));
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("alarm_search"));
    setTexts();

    shapeAlarmTable(m_table);

    m_clearBtn->setFixedSize(95, 30);
    m_clearBtn->setIcon(QIcon(QStringLiteral(":/res/images/delete.png")));
    m_clearBtn->setIconSize(QSize(30, 30));
    m_clearBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_clearBtn->setStyleSheet(QStringLiteral("border-radius: 2px; border: 1px solid #C2C7CA; "
                                             "color: rgba(0, 0, 0, 0.85);font - weight: 400;background: white; "));
    connect(m_clearBtn, &QToolButton::clicked, this, &CAlarmPage::onClearAlarmTable);

    m_searchEdit->setFixedWidth(200);
    m_searchEdit->setMaxLength(32);
    m_searchEdit->setClearButtonEnabled(true);
    m_searchEdit->addAction(QIcon(QStringLiteral(":/res/images/main_person.png")), QLineEdit::TrailingPosition);
    m_searchEdit->setStyleSheet(QStringLiteral("QLineEdit{ color:rgba(0,0,0,0.85); }\n"
                                               "QLineEdit[text=\"\"]{ color:rgba(0,0,0,0.50); }"));
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] {
        // The rule for an empty line only follows the text when the style is applied again.
        style()->unpolish(m_searchEdit);
        style()->polish(m_searchEdit);
        onSearchTable();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->addWidget(m_clearBtn, 1);
    toolRow->addItem(new QSpacerItem(200, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolRow->setStretch(1, 7);
    toolRow->addWidget(m_searchEdit, 2);
    auto *tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(0, 0, 0, 0);
    tableRow->setSpacing(0);
    tableRow->addWidget(m_table);
    outer->addLayout(toolRow);
    outer->addLayout(tableRow);
}

void CAlarmPage::refreshTable()
{
    m_table->clearContents();

    std::vector<SW_EVENT_INFO_S> alarms;
    {
        std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
        std::lock_guard<std::mutex> lock(store->m_alarmMutex);
        alarms = store->m_alarmList;
    }
    if (alarms.empty())
        return;

    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(int(alarms.size()));
    for (int i = 0; i < int(alarms.size()); ++i) {
        fillAlarmRow(m_table, i, QString::number(i + 1), alarms[std::size_t(i)]);
    }
    m_table->setUpdatesEnabled(true);
}

void CAlarmPage::onRecvAlarm(QVariant alarmdata)
{
    Q_UNUSED(alarmdata);
    m_refresh->request();
}

void CAlarmPage::onSearchTable()
{
    const QString text = m_searchEdit->text();
    if (text.isEmpty()) {
        for (int r = 0; r < m_table->rowCount(); ++r)
            m_table->showRow(r);
        return;
    }
    QSet<int> matched;
    for (QTableWidgetItem *item : m_table->findItems(text, Qt::MatchContains))
        matched.insert(item->row());
    for (int r = 0; r < m_table->rowCount(); ++r)
        m_table->setRowHidden(r, !matched.contains(r));
}

void CAlarmPage::onCheckboxClicked()
{
    m_selected.clear();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QTableWidgetItem *check = m_table->item(r, 0);
        QTableWidgetItem *number = m_table->item(r, 1);
        if (check && number && check->checkState() == Qt::Checked)
            m_selected.append(number->text());
    }
    const int state = (!m_selected.isEmpty() && m_selected.size() == m_table->rowCount()) ? 2 : 0;
    if (state != m_checkHeaderView->m_checkState) {
        m_checkHeaderView->m_checkState = state;
        m_checkHeaderView->updateSection(m_checkHeaderView->m_checkColumn);
    }
}

void CAlarmPage::onClearAlarmTable()
{
    if (m_table->rowCount() == 0) {
        CMsgBox box(2, tr("警告"), tr("当前没有可删除的告警!"));
        box.setFixedWidth(400);
        box.exec();
        return;
    }
    CMsgBox box(0, tr("提示"), tr("告警清空后将不可恢复，确定清空告警吗？"));
    if (box.exec() == 1) {
        m_table->clearContents();
        m_table->setRowCount(0);
        CAlarmManage::getInstance()->clearAlarms();
    }
    refreshTable();
}

void CAlarmPage::onHeaderClicked(int index)
{
    Q_UNUSED(index);
}

void CAlarmPage::onCheckBoxStateChange(bool bState)
{
    if (m_table->rowCount() == 0)
        return;
    m_selected.clear();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (QTableWidgetItem *check = m_table->item(r, 0))
            check->setCheckState(bState ? Qt::Checked : Qt::Unchecked);
        if (bState) {
            QTableWidgetItem *number = m_table->item(r, 1);
            m_selected.append(number ? number->text() : QString());
        }
    }
}

void CAlarmPage::retranslateUi()
{
    setTexts();
    refreshTable();
}
