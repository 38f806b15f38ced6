// The alarm strip at the bottom of the main window: a blinking icon, the latest alarm, and a fold-out
// table of all alarms.
#include "alarm/alarmdock.h"

#include "alarm/alarmmanage.h"
#include "alarm/alarmrow.h"
#include "alarm/alarmtablesync.h"
#include "common/coalescedrefresh.h"
#include "common/checkboxheaderview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds one 32 by 24 icon-only tool button for the strip; the parent takes ownership, so none of
// these buttons is deleted by hand.
QToolButton *iconButton(const QString &icon, const char *name, QWidget *parent)
{
    auto *btn = new QToolButton(parent);
    btn->setObjectName(QLatin1String(name));
    btn->setFixedSize(32, 32);
    btn->setIcon(QIcon(icon));
    btn->setIconSize(QSize(24, 24));
    btn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return btn;
}
} // namespace

CAlarmDock::CAlarmDock(QWidget *parent)
    : QDockWidget(parent)
{
    setAllowedAreas(Qt::BottomDockWidgetArea);
    // With no dock features the strip cannot be closed, moved or floated, and it stays at the
    // bottom area allowed on the line before.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("blinkTimer"));
    // Each timeout advances the icon blink by one tick; takeNewAlarms starts the timer and
    // onBlinkLabel stops it.
    connect(m_blinkTimer, &QTimer::timeout, this, &CAlarmDock::onBlinkLabel);
    // Alarm notices are folded into calls of takeNewAlarms, so one batch can carry many alarms.
    m_refresh = new CCoalescedRefresh([this] { takeNewAlarms(); }, this);
    // A flood is taken in batches, ten a second at most: the table repaints no more often than that.
    m_refresh->setMinInterval(100);
    initStatusBar();
    initTable();
}

CAlarmDock::~CAlarmDock() = default;

// The status bar and the table container both have this filter installed; it passes every event on
// to QDockWidget unchanged.
bool CAlarmDock::eventFilter(QObject *watched, QEvent *event)
{
    return QDockWidget::eventFilter(watched, event);
}

void CAlarmDock::initStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setFixedHeight(53);
    m_statusBar->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));

    auto *left = new QWidget(m_statusBar);
    left->setStyleSheet(QStringLiteral("border:none;"));
    auto *leftLayout = new QHBoxLayout(left);
    leftLayout->setSpacing(8);
    leftLayout->setContentsMargins(20, 5, 20, 10);
    m_iconLabel = new QLabel(left);
    m_iconLabel->setObjectName(QStringLiteral("alarmIconLabel"));
    m_iconLabel->setFixedSize(24, 24);
    m_iconLabel->setScaledContents(true);
    m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/res/images/alarm.png")));
    m_deleteBtn = iconButton(QStringLiteral(":res/images/delete.png"), "deleteAlarmBtn", left);
    connect(m_deleteBtn, &QToolButton::clicked, this, &CAlarmDock::onDeleteAlarm);
    m_alarmLabel = new QLabel(left);
    m_alarmLabel->setObjectName(QStringLiteral("latestAlarmLabel"));
    // Alarm texts come from the network: never rendered as markup.
    m_alarmLabel->setTextFormat(Qt::PlainText);
    m_alarmLabel->setStyleSheet(
        QStringLiteral("font-size:14px; font-weight: 400px; color: rgba(255,255,255, 0.50);"));
    leftLayout->addWidget(m_iconLabel);
    leftLayout->addWidget(m_deleteBtn);
    leftLayout->addWidget(m_alarmLabel);
    m_statusBar->addWidget(left);

    auto *right = new QWidget(m_statusBar);
    auto *rightLayout = new QHBoxLayout(right);
    rightLayout->setSpacing(8);
    rightLayout->setContentsMargins(20, 5, 10, 10);
    // The lock button starts with the unfixed icon, matching m_unfixed's initial true, so the icon
    // and the hover behaviour agree from the start.
    m_lockBtn = iconButton(QStringLiteral(":res/images/unfixed.png"), "lockDockBtn", right);
    m_pageBtn = iconButton(QStringLiteral(":res/images/fullscreen_alarm.png"), "alarmPageBtn", right);
    m_foldBtn = iconButton(QStringLiteral(":res/images/unfold.png"), "foldDockBtn", right);
    for (QToolButton *btn : {m_lockBtn, m_pageBtn, m_foldBtn}) {
        btn->setStyleSheet(QStringLiteral("border-style:none; background:transparent;"));
        rightLayout->addWidget(btn);
    }
    connect(m_lockBtn, &QToolButton::clicked, this, &CAlarmDock::onLockDock);
    connect(m_pageBtn, &QToolButton::clicked, this, &CAlarmDock::onOpenAlarmPage);
    connect(m_foldBtn, &QToolButton::clicked, this, &CAlarmDock::onHideDock);
    m_statusBar->addPermanentWidget(right);

    // The strip replaces the dock's title bar, so it stays visible while the table below it is
    // hidden.
    setTitleBarWidget(m_statusBar);
    m_statusBar->installEventFilter(this);
}

void CAlarmDock::setHeaderTexts()
{
    // There are seven labels, one for each column made in initTable; the first is empty because
    // column 0 is hidden there.
    m_table->setHorizontalHeaderLabels({QString(), tr("  序号"), tr(" 事件源"), tr(" 事件类型"), tr(" 事件级别"),
                                        tr(" 事件时间"), tr(" 描述")});
}

void CAlarmDock::initTable()
{
    // The table is created without a parent; adding it to the container's layout below reparents
    // it.
    m_table = new QTableWidget(1, 7);
    m_table->setObjectName(QStringLiteral("alarm_dock_tbl"));
    m_table->setFixedHeight(250);

    CTableHelper::Options options = alarmTableOptions();
    options.headerStyle = QPoint(0, 0);
    options.headerName = QStringLiteral("alarmdock_headerview");
    m_helper = new CTableHelper(m_table, options);
    m_headerView = m_helper->header();
    connect(m_headerView, &CheckBoxHeaderView::checkStatusChange, this, [this](int) { onCheckBoxStateChange(); });

    setHeaderTexts();
    m_table->setColumnHidden(0, true);
    QHeaderView *header = m_table->horizontalHeader();
    header->setStyleSheet(QStringLiteral("font-size: 14px; font - weight: 700;color: #CCCCCC;height: 48px;"
                                         "background - color: #282F3D;border: 1px solid #343D4F;"));

    m_sync = std::make_unique<CAlarmTableSync>(m_helper, QStringLiteral("  "));
    // The table starts on the no-data look, which stays until a batch brings rows.
    m_helper->showNoData(CTableHelper::darkNoData());

    m_tableContainer = new QWidget(this);
    auto *layout = new QVBoxLayout(m_tableContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    m_tableContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidget(m_tableContainer);
    m_tableContainer->installEventFilter(this);
    // The dock opens showing only the strip; the table appears on hover while unfixed, or through
    // the fold button.
    m_table->hide();
}

void CAlarmDock::refreshTable()
{
    // A rebuild that leaves zero rows puts the no-data look back, for example after every alarm is
    // deleted.
    if (m_sync->rebuild() == 0)
        m_helper->showNoData(CTableHelper::darkNoData());
}

void CAlarmDock::onRecvAlarm(QVariant alarmdata)
{
    Q_UNUSED(alarmdata);
    m_refresh->request();
}

void CAlarmDock::takeNewAlarms()
{
    // Taken reports how many rows the table now has, whether anything new arrived, and the newest
    // alarm of the batch.
    const CAlarmTableSync::Taken taken = m_sync->update();
    // The showsNoData check keeps each empty batch from setting the same look again.
    if (taken.rows == 0 && !m_helper->showsNoData())
        m_helper->showNoData(CTableHelper::darkNoData());
    // When nothing is new, the latest-alarm line and the blink keep their current state.
    if (!taken.any)
        return;
    m_alarmLabel->setText(clientIpText(taken.newest.clientIp) + QStringLiteral(": ")
                          + QString::fromStdString(taken.newest.description));
    // A new batch restarts the blink from tick zero at one tick a second, so the icon keeps
    // blinking for as long as alarms keep coming.
    m_blinkCount = 0;
    m_blinkTimer->start(1000);
}

void CAlarmDock::showNotice(const QString &text)
{
    m_alarmLabel->setText(text);
}

void CAlarmDock::onBlinkLabel()
{
    ++m_blinkCount;
    // Odd ticks show the lit icon and even ticks show the plain one. For example, ticks 1, 3 and
    // so on up to 19 light it, which gives ten visible flashes.
    m_iconLabel->setPixmap(QPixmap(m_blinkCount % 2 ? QStringLiteral(":/res/images/alarm_on.png")
                                                    : QStringLiteral(":/res/images/alarm.png")));
    // On tick 21 the lit icon is replaced at once by the plain one and the timer stops, about 21
    // seconds after the last batch.
    if (m_blinkCount > 20) {
        m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/res/images/alarm.png")));
        m_blinkTimer->stop();
    }
}

void CAlarmDock::onDeleteAlarm()
{
    // The store is emptied first, so the page rebuilds from an empty store when it handles the
    // signal.
    CAlarmManage::getInstance()->clearAlarms();
    onAlarmsCleared();
    emit alarmsCleared();
}

void CAlarmDock::onAlarmsCleared()
{
    // No alarm is left to call for: the bell goes quiet now, not at the end of its twenty ticks.
    m_blinkTimer->stop();
    m_blinkCount = 0;
    m_alarmLabel->clear();
    m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/res/images/alarm.png")));
    refreshTable();
}

void CAlarmDock::onShowAlarm()
{
}

void CAlarmDock::onLockDock()
{
    // While fixed (false), hovering no longer folds or unfolds the table; only the fold button
    // does.
    m_unfixed = !m_unfixed;
    m_lockBtn->setIcon(QIcon(m_unfixed ? QStringLiteral(":res/images/unfixed.png")
                                       : QStringLiteral(":res/images/fixed.png")));
}

void CAlarmDock::enterEvent(QEvent *event)
{
    // Only an unfixed dock unfolds on hover; the check on isHidden skips a show that is already in
    // effect.
    if (m_unfixed && m_table->isHidden())
        m_table->show();
    QDockWidget::enterEvent(event);
}

void CAlarmDock::leaveEvent(QEvent *event)
{
    if (m_unfixed && !m_table->isHidden())
        m_table->hide();
    QDockWidget::leaveEvent(event);
}

void CAlarmDock::onOpenAlarmPage()
{
    // The table is folded before the full page is requested, so the dock does not stay open
    // beneath it.
    if (!m_table->isHidden())
        m_table->hide();
    emit alarmDockMax();
}

void CAlarmDock::onHideDock()
{
    // The fold button flips the table's visibility, and the container is shown in either case.
    m_table->setHidden(!m_table->isHidden());
    m_tableContainer->show();
}

void CAlarmDock::onCheckBoxStateChange()
{
}

void CAlarmDock::retranslateUi()
{
    // The header texts are set first so the rebuilt rows appear under headers in the new language.
    setHeaderTexts();
    refreshTable();
}
