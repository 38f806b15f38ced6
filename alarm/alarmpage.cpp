// The alarm page of the main window: every alarm since start, newest first, with a search line
// and a button that deletes them all.
#include "alarm/alarmpage.h"

#include "alarm/alarmmanage.h"
#include "alarm/alarmrow.h"
#include "alarm/alarmtablesync.h"
#include "common/coalescedrefresh.h"
#include "common/checkboxheaderview.h"
#include "common/msgbox.h"
#include "common/tablehelper.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

CAlarmPage::CAlarmPage(QWidget *parent)
    : QWidget(parent)
{
    initView();
    m_refresh = new CCoalescedRefresh([this] { takeNewAlarms(); }, this);
    // A flood is taken in batches, ten a second at most: the table repaints no more often than that.
    m_refresh->setMinInterval(100);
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
    CTableHelper::Options options = alarmTableOptions();
    options.headerStyle = QPoint(15, 5);
    options.headerName = QStringLiteral("m_checkHeaderView");
    // The helper answers the header's box itself.
    m_helper = new CTableHelper(m_table, options);
    m_checkHeaderView = m_helper->header();
    // No alarm yet, or a search that matches none: the page says so, as every other list does.
    m_helper->setNoDataLook(CTableHelper::darkPageNoData());
    m_sync = std::make_unique<CAlarmTableSync>(m_helper, QString());
    connect(m_checkHeaderView, &QHeaderView::sectionClicked, this, &CAlarmPage::onHeaderClicked);

    m_clearBtn = new QToolButton(this);
    m_clearBtn->setObjectName(QStringLiteral("clear_alarm"));
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("alarm_search"));
    setTexts();
    m_table->setColumnHidden(0, true);

    // At least the drawn size; wider where a language's text needs it.
    m_clearBtn->setFixedHeight(30);
    m_clearBtn->setMinimumWidth(95);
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
                                               "QLineEdit[text=\"\"]{ color:rgba(0,0,0,0.55); }"));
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
    // An empty store leaves no rows, not blank ones: the dock may have deleted every alarm.
    m_sync->rebuild();
}

void CAlarmPage::takeNewAlarms()
{
    m_sync->update();
}

QStringList CAlarmPage::selectedNumbers() const
{
    return m_helper->checkedKeys();
}

void CAlarmPage::onRecvAlarm(QVariant alarmdata)
{
    Q_UNUSED(alarmdata);
    m_refresh->request();
}

void CAlarmPage::onSearchTable()
{
    m_helper->setSearchText(m_searchEdit->text());
}

void CAlarmPage::onCheckboxClicked()
{
    // Nothing is connected to it: the table helper follows the row boxes itself.
}

void CAlarmPage::onClearAlarmTable()
{
    if (m_helper->dataRowCount() == 0) {
        CMsgBox box(2, tr("警告"), tr("当前没有可删除的告警!"));
        box.setFixedWidth(400);
        box.exec();
        return;
    }
    CMsgBox box(0, tr("提示"), tr("告警清空后将不可恢复，确定清空告警吗？"));
    if (box.exec() == 1) {
        CAlarmManage::getInstance()->clearAlarms();
        emit alarmsCleared();
    }
    refreshTable();
}

void CAlarmPage::onHeaderClicked(int index)
{
    Q_UNUSED(index);
}

void CAlarmPage::onCheckBoxStateChange(bool bState)
{
    m_helper->setAllChecked(bState);
}

void CAlarmPage::retranslateUi()
{
    setTexts();
    refreshTable();
}
