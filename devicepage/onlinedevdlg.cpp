// The search-and-add window.
#include "common/dialoglook.h"
#include "devicepage/onlinedevdlg.h"

#include "ui_onlinedevdlg.h"

#include "common/checkboxheaderview.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "common/tablehelper.h"
#include "core/clientfiles.h"
#include "core/csvwriter.h"
#include "devicemanage/devicemanage.h"
#include "devicepage/commondlg.h"
#include "devicepage/deviceadddlg.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

constexpr int kRefreshMs = 5000;
// The capture's state is looked at more often than the list: a stopped program is told as soon as the
// link takes it as silent, and the refresh's wait would add up to five seconds to that.
constexpr int kCaptureWatchMs = 1000;
// Above this many rows taken or brought by one refresh, it is made out of sight as a fill is.
constexpr size_t kHeldViewportRows = 32;
// Rows given their cell widgets in one turn of the event loop: a first fill of the whole list made
// them all at once and held the window for well over a second. Each widget costs more the more there
// are, so a turn also ends once it has taken its time (the rows in sight are made whatever it takes).
constexpr int kRowsPerTurn = 100;
constexpr qint64 kTurnNs = 25 * 1000 * 1000;
// Less in the turn of the change itself, which has the list's texts to set and the table to lay out.
constexpr qint64 kChangeTurnNs = 10 * 1000 * 1000;
// Made in any turn, whatever the time: a short list is whole at once.
constexpr int kRowsAnyTurn = 32;
// The cell widgets of rows that went are deleted in the same turns, in what the turn has left, and
// at least this many in each turn after the change: deleted all at once, those of a list that empties
// (a flood's rows aging out together) held the window for well over a tenth of a second.
constexpr int kGoneWidgetsAnyTurn = 64;
constexpr int kAddedColumn = 5;
constexpr int kOperationColumn = 6;
const char *const kMacProperty = "mac";
const char *const kAddsProperty = "addsDevice";
const char *const kDiscoveryStopped = QT_TRANSLATE_NOOP("COnlinedevDlg", "设备发现已停止，请重新启动客户端。");
const char *const kDiscoverySilent
    = QT_TRANSLATE_NOOP("COnlinedevDlg", "设备发现已停止（采集程序没有响应），请重新启动客户端。");

// One icon per picture for every row's buttons: an icon made from a file reads and decodes it at once,
// which for thousands of rows was a good part of a fill. GUI thread only.
QIcon rowIcon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.find(path);
    if (found == icons.end())
        found = icons.insert(path, QIcon(path));
    return found.value();
}

COnlinedevDlg::DeviceSource &deviceSource()
{
    static COnlinedevDlg::DeviceSource source;
    return source;
}

const char *stoppedSource(CDeviceManage::CaptureState state)
{
    return state == CDeviceManage::CaptureState::Silent ? kDiscoverySilent : kDiscoveryStopped;
}

} // namespace

COnlinedevDlg::COnlinedevDlg()
    : QDialog(nullptr)
    , ui(new Ui::OnlinedevDialog)
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QDialog#OnlinedevDialog{background-color:#FFFFFF}"));
    ui->titleWidget->setStyleSheet(dialoglook::titleStrip());
    ui->close_btn->setFixedSize(34, 34);
    ui->close_btn->setIconSize(QSize(24, 24));
    ui->close_btn->setIcon(QIcon(QStringLiteral(":/res/images/close_dlg.png")));
    ui->close_btn->setStyleSheet(QStringLiteral("border-style:none; background:transparent;"));

    initView();

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &COnlinedevDlg::onTimerExec);
    m_refreshTimer->start(kRefreshMs);
    m_captureWatch = new QTimer(this);
    m_captureWatch->setObjectName(QStringLiteral("captureWatch"));
    connect(m_captureWatch, &QTimer::timeout, this, &COnlinedevDlg::watchCapture);
    m_captureWatch->start(kCaptureWatchMs);
}

COnlinedevDlg::~COnlinedevDlg()
{
    m_refreshTimer->stop();
    delete m_addDlg;
    delete ui;
}

void COnlinedevDlg::initView()
{
    ui->ip_line->setMaxLength(32);
    ui->ip_line->setStyleSheet(
        QStringLiteral("QLineEdit{ color:rgba(0,0,0,0.85); }\nQLineEdit[text=\"\"]{ color:rgba(0,0,0,0.55); }"));
    connect(ui->ip_line, &QLineEdit::textChanged, this, [this] {
        style()->unpolish(ui->ip_line);
        style()->polish(ui->ip_line);
    });
    connect(ui->search_btn, &QToolButton::clicked, this, &COnlinedevDlg::filterOnlineDev);
    connect(ui->reset_btn, &QToolButton::clicked, this, &COnlinedevDlg::resetSearchInfo);
    connect(ui->modify_btn, &QToolButton::clicked, this, &COnlinedevDlg::modifyOnlineDev);
    connect(ui->add_btn, &QToolButton::clicked, this, &COnlinedevDlg::onAddMultiDevClicked);
    connect(ui->export_btn, &QToolButton::clicked, this, &COnlinedevDlg::exportOnlineDev);
    connect(ui->refresh_btn, &QToolButton::clicked, this, &COnlinedevDlg::refreshOnlineDev);
    connect(ui->close_btn, &QToolButton::clicked, this, &COnlinedevDlg::closeOnlineDlg);

    m_onlineTable = new QTableWidget(this);
    m_onlineTable->setObjectName(QStringLiteral("m_onlineTable"));
    m_onlineTable->setColumnCount(7);
    m_onlineTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_onlineTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_onlineTable->setShowGrid(false);
    m_onlineTable->verticalHeader()->setVisible(false);
    // One sheet for every row button, parsed once rather than once per button. The chosen row's blue is
    // the style's own darkened just enough for its white text (4.5:1), with no focus frame whose light
    // fill would take that away in the clicked cell; the operations cell stays white under it, where
    // the blue pictures of the buttons would vanish on the blue.
    m_onlineTable->setStyleSheet(QStringLiteral(
        "QTableWidget{selection-background-color:#2B7CB0; selection-color:#FFFFFF; outline:0;} "
        "QWidget#operations_cell{background-color:#FFFFFF;} "
        "QToolButton{border:none; background:transparent;} "
        "QToolTip{border: border-radius: 2px;background:transparent;}"));

    CTableHelper::Options o;
    o.check = CTableHelper::CheckColumn::ThreeStatesVisibleRows;
    o.checkCell = CTableHelper::CheckCell::WidgetLater;
    o.checkBoxName = QStringLiteral("checkSelect");
    o.headerStyle = QPoint(15, 5);
    o.headerName = QStringLiteral("m_checkFoundedView");
    o.rowHeight = 40;
    o.columnWidths = {60, 150, 150, 220, 200, 80, 80};
    o.releasedWidgetsInSlices = true;
    m_table = new CTableHelper(m_onlineTable, o);
    // A search that finds no device, like an empty list, reads as such rather than as a blank table.
    m_table->setNoDataLook(CTableHelper::lightNoData());
    m_onlineTable->setHorizontalHeaderLabels(
        {QString(), tr("IP地址"), tr("MAC地址"), tr("设备型号"), tr("序列号"), tr("是否添加"), tr("操作")});
    m_onlineTable->horizontalHeader()->setStretchLastSection(true);
    connect(m_table, &CTableHelper::checkedKeysChanged, this, &COnlinedevDlg::onChecksChanged);
    // The header's box emptied: so is the selection, devices no longer listed included.
    connect(m_table->header(), &CheckBoxHeaderView::checkStatusChange, this, [this](int state) {
        if (state == 0)
            m_selected.clear();
        qDebug() << "current found size: " << m_selected.size();
    });
    ui->verticalLayout->addWidget(m_onlineTable);

    m_addDlg = new CDeviceAddDlg;
    connect(m_addDlg->buttonBox(), &QDialogButtonBox::accepted, m_addDlg, &CDeviceAddDlg::onOKClicked);
    connect(m_addDlg, &CDeviceAddDlg::dev_add_sig, this, &COnlinedevDlg::onAddDevResult);

    // Below the table, shown while the device list is full and devices are left out of it: a device
    // the operator looks for may be missing for that reason alone, and a site with more announcing
    // devices than the list holds will miss some for as long as that lasts. Below, so that the rows
    // do not move under the pointer when it comes.
    m_overflowLabel = new QLabel(tr("设备过多，部分设备未列出，未列出的设备无法接收命令。反复通告的设备优先列出；超过%1台设备都在通告时，仍有设备无法列出。").arg(CDeviceManage::kMaxDiscovered), this);
    m_overflowLabel->setObjectName(QStringLiteral("overflow_lbl"));
    m_overflowLabel->setStyleSheet(QStringLiteral("color:#D4380D;"));
    m_overflowLabel->setWordWrap(true);
    m_overflowLabel->setContentsMargins(10, 8, 20, 0);
    m_overflowLabel->hide();
    ui->verticalLayout->insertWidget(ui->verticalLayout->indexOf(m_onlineTable) + 1, m_overflowLabel);

    m_rowWidgetTimer = new QTimer(this);
    m_rowWidgetTimer->setSingleShot(true);
    m_rowWidgetTimer->setInterval(0);
    connect(m_rowWidgetTimer, &QTimer::timeout, this, [this] { makeRowWidgets(kTurnNs); });
    // Whatever took the rows (a refresh, a fill, the stopped capture's text), their widgets go in the
    // turns that follow.
    connect(m_table, &CTableHelper::widgetsReleased, m_rowWidgetTimer, [this] {
        if (!m_rowWidgetTimer->isActive())
            m_rowWidgetTimer->start();
    });
}

// ---- Rows ----

void COnlinedevDlg::setDeviceSource(DeviceSource source)
{
    deviceSource() = std::move(source);
}

QString COnlinedevDlg::discoveryStoppedText(CDeviceManage::CaptureState state)
{
    return tr(stoppedSource(state));
}

void COnlinedevDlg::onTimerExec()
{
    m_overflowLabel->setVisible(CDeviceManage::getInstance()->discoveredListOverflowing());
    const CDeviceManage::CaptureState capture = CDeviceManage::getInstance()->captureState();
    if (capture != CDeviceManage::CaptureState::Running) {
        showDiscoveryStopped(capture);
        return;
    }
    if (m_discoveryStopped)
        discoveryGoesOn();
    std::vector<DISCOVERED_DEVICE_S> copy;
    if (deviceSource())
        deviceSource()(copy);
    else
        CDeviceManage::getInstance()->getDiscoveredDevices(copy);
    if (copy == m_onlineDevs) {
        // Nothing shown changed; fields the table does not show (device time...) are taken over, and
        // the MACs stand where they stood, so their index holds.
        m_onlineDevs = std::move(copy);
        return;
    }
    m_restoring = true;
    // Updates stay on: nothing is painted before the event loop runs again, and turning them back on
    // would mark every cell widget for repainting, each then checked against all its siblings.
    if (!followList(copy)) {
        takeDevices(std::move(copy));
        m_table->fill(int(m_onlineDevs.size()), [this](int row) { fillTexts(row, m_onlineDevs[size_t(row)]); });
        for (const Selected &s : m_selected) {
            const int row = m_table->rowOf(QString::fromStdString(s.dev.mac));
            if (row >= 0)
                m_table->setRowChecked(row, true);
        }
    }
    // A selected device that announces itself under a new address is commanded at that address.
    for (Selected &s : m_selected) {
        if (const DISCOVERED_DEVICE_S *dev = deviceByMac(QString::fromStdString(s.dev.mac))) {
            s.ip = QString::fromStdString(dev->ip);
            s.dev = *dev;
        }
    }
    m_restoring = false;
    // The rows in sight are made before the window is painted again; the others follow, a slice per
    // turn of the event loop, from the list as it is then, and so does the deletion of the widgets of
    // the rows that went.
    m_nextUnmadeRow = 0;
    makeRowWidgets(kChangeTurnNs, false);
}

void COnlinedevDlg::makeRowWidgets(qint64 budgetNs, bool deleteGone)
{
    QElapsedTimer turn;
    turn.start();
    const int rows = m_table->dataRowCount();
    bool rowsWait = false;
    if (!m_table->showsNoData() && rows == int(m_onlineDevs.size())) {
        makeSomeRows(rows, budgetNs);
        rowsWait = m_nextUnmadeRow < rows;
    }
    // What the turn has left deletes the widgets of rows that went.
    if (deleteGone)
        m_table->deleteReleasedWidgets(kGoneWidgetsAnyTurn, budgetNs - turn.nsecsElapsed());
    if (rowsWait || m_table->releasedWidgetsWaiting())
        m_rowWidgetTimer->start();
    else
        m_rowWidgetTimer->stop();
}

void COnlinedevDlg::makeSomeRows(int rows, qint64 budgetNs)
{
    QElapsedTimer turn;
    turn.start();
    int made = 0;
    const auto make = [&](int row) {
        bool any = false;
        if (!m_table->hasCheckWidget(row)) {
            m_table->makeCheckWidget(row);
            any = true;
        }
        if (!m_onlineTable->cellWidget(row, kOperationColumn)) {
            m_onlineTable->setCellWidget(row, kOperationColumn, makeOperations(m_onlineDevs[size_t(row)]));
            any = true;
        }
        made += any ? 1 : 0;
    };
    const int firstInSight = m_onlineTable->rowAt(0);
    if (firstInSight >= 0) {
        int lastInSight = m_onlineTable->rowAt(m_onlineTable->viewport()->height() - 1);
        if (lastInSight < 0)
            lastInSight = rows - 1;
        for (int row = firstInSight; row <= lastInSight && made < kRowsPerTurn; ++row)
            make(row);
    }
    for (; m_nextUnmadeRow < rows && made < kRowsPerTurn && (made < kRowsAnyTurn || turn.nsecsElapsed() < budgetNs);
         ++m_nextUnmadeRow)
        make(m_nextUnmadeRow);
}

bool COnlinedevDlg::rowWidgetsPending() const
{
    return m_rowWidgetTimer->isActive();
}

void COnlinedevDlg::watchCapture()
{
    const CDeviceManage::CaptureState capture = CDeviceManage::getInstance()->captureState();
    if (capture != CDeviceManage::CaptureState::Running)
        showDiscoveryStopped(capture);
    else if (m_discoveryStopped)
        onTimerExec(); // the list at once, not at the next refresh
}

void COnlinedevDlg::showDiscoveryStopped(CDeviceManage::CaptureState state)
{
    if (m_discoveryStopped && m_stoppedState == state)
        return;
    m_discoveryStopped = true;
    m_stoppedState = state;
    // The rows would age out one by one and leave "no data", as if no device were there: the
    // operator is told at once why nothing is found any more.
    takeDevices({});
    m_selected.clear();
    CTableHelper::NoDataLook look = CTableHelper::lightNoData();
    look.textContext = "COnlinedevDlg";
    look.textSource = stoppedSource(state);
    m_table->setNoDataLook(look);
    m_table->showNoData(look);
}

void COnlinedevDlg::discoveryGoesOn()
{
    // A silent program spoke again: the stopped text goes, and the rows come back as devices announce.
    m_discoveryStopped = false;
    takeDevices({});
    m_table->setNoDataLook(CTableHelper::lightNoData());
    m_table->showNoData(CTableHelper::lightNoData());
}

// Devices come and go a few at a time: rows of devices that stay keep their widgets and checks, and
// only the rows that changed are made again. The list loses entries in place and gains them at its
// end; a device listed again after it went comes back at the end too, and many rows turned over at
// once (a flood aging out) are left to turnRowsOver(). Only a table without its rows is left to a
// full fill (false).
bool COnlinedevDlg::followList(std::vector<DISCOVERED_DEVICE_S> &next)
{
    if (m_onlineDevs.empty() || m_onlineTable->rowCount() != int(m_onlineDevs.size()))
        return false;
    std::unordered_set<std::string> nextMacs;
    for (const DISCOVERED_DEVICE_S &d : next)
        nextMacs.insert(d.mac);
    std::vector<size_t> kept;
    for (size_t i = 0; i < m_onlineDevs.size(); ++i) {
        if (nextMacs.count(m_onlineDevs[i].mac))
            kept.push_back(i);
    }
    // Every kept MAC is in `next`, so it has at least as many entries.
    bool inOrder = true;
    for (size_t k = 0; inOrder && k < kept.size(); ++k)
        inOrder = next[k].mac == m_onlineDevs[kept[k]].mac;

    // A flood's entries age out together and as many new ones are listed in the same second: with the
    // viewport in sight, every row widget taken or made would walk all its siblings, and a refresh that
    // turns most rows over took seconds where a first fill of as many takes a fraction of one.
    const size_t gone = m_onlineDevs.size() - kept.size(), added = next.size() - kept.size();
    if (!inOrder || std::min(gone, added) > kHeldViewportRows) {
        turnRowsOver(next);
        return true;
    }
    // The rows that come get their widgets later, a slice at a time, and the widgets of those that go
    // are only hidden now, deleted in the turns after: the view stays in sight, which costs less than
    // hiding it with all its widgets and showing it again.
    // Each run of rows that went is taken out at once, from the end: one move of the rows below it
    // rather than one per row.
    for (size_t end = m_onlineDevs.size(); end > 0;) {
        if (nextMacs.count(m_onlineDevs[end - 1].mac)) {
            --end;
            continue;
        }
        size_t start = end - 1;
        while (start > 0 && !nextMacs.count(m_onlineDevs[start - 1].mac))
            --start;
        m_table->removeRows(int(start), int(end - start));
        end = start;
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        if (next[k] != m_onlineDevs[kept[k]])
            refillRow(int(k), next[k]);
    }
    m_table->insertRows(int(kept.size()), int(next.size() - kept.size()));
    for (size_t j = kept.size(); j < next.size(); ++j) {
        fillTexts(int(j), next[j]);
        // A selected device that announces itself again is shown checked again.
        const bool selected = std::any_of(m_selected.begin(), m_selected.end(),
                                          [&](const Selected &s) { return s.dev.mac == next[j].mac; });
        if (selected)
            m_table->setRowChecked(int(j), true);
    }
    m_table->endRowEdits();
    takeDevices(std::move(next));
    return true;
}

// Many rows went and as many came, or rows changed places: deleting the cells of the ones and making
// those of the others cost more than a first fill of the list. The rows keep their cells instead, and
// each takes the device now at its place: its texts, its buttons' device and its check (a listed
// device is checked when it is selected). Only the difference in length is taken or made.
void COnlinedevDlg::turnRowsOver(std::vector<DISCOVERED_DEVICE_S> &next)
{
    const int rows = int(m_onlineDevs.size()), wanted = int(next.size());
    std::unordered_set<std::string> selected;
    for (const Selected &s : m_selected)
        selected.insert(s.dev.mac);
    // New texts cost the view little in sight, and so do boxes checked out of sight (the helper leaves
    // them unpainted). Widgets taken or laid out again do not: each one in sight would be clipped
    // against all its siblings, as in a fill. Many of them are done out of sight. The rows that come
    // get their widgets later, a slice at a time.
    size_t widgetEdits = size_t(std::max(rows - wanted, 0));
    for (int row = 0; row < std::min(rows, wanted); ++row) {
        const DISCOVERED_DEVICE_S &was = m_onlineDevs[size_t(row)], &dev = next[size_t(row)];
        if (was.added != dev.added)
            ++widgetEdits;
    }
    if (widgetEdits > kHeldViewportRows)
        m_table->holdViewport();
    if (wanted < rows)
        m_table->removeRows(wanted, rows - wanted);
    for (int row = 0; row < std::min(rows, wanted); ++row) {
        const DISCOVERED_DEVICE_S &was = m_onlineDevs[size_t(row)], &dev = next[size_t(row)];
        if (dev == was)
            continue;
        if (dev.mac != was.mac)
            m_table->retakeRow(row, selected.count(dev.mac) != 0);
        refillRow(row, dev);
    }
    if (wanted > rows) {
        m_table->insertRows(rows, wanted - rows);
        for (int row = rows; row < wanted; ++row) {
            fillTexts(row, next[size_t(row)]);
            if (selected.count(next[size_t(row)].mac))
                m_table->setRowChecked(row, true);
        }
    }
    m_table->endRowEdits();
    takeDevices(std::move(next));
}

void COnlinedevDlg::takeDevices(std::vector<DISCOVERED_DEVICE_S> &&devs)
{
    m_onlineDevs = std::move(devs);
    m_indexOfMac.clear();
    m_indexOfMac.reserve(m_onlineDevs.size());
    for (size_t i = 0; i < m_onlineDevs.size(); ++i)
        m_indexOfMac.emplace(m_onlineDevs[i].mac, i);
}

void COnlinedevDlg::fillTexts(int row, const DISCOVERED_DEVICE_S &dev)
{
    m_table->setText(row, 1, QString::fromStdString(dev.ip));
    m_table->setText(row, 2, QString::fromStdString(dev.mac));
    m_table->setText(row, 3, QString::fromStdString(dev.model));
    m_table->setText(row, 4, QString::fromStdString(dev.serial));
    m_table->setText(row, kAddedColumn, dev.added ? tr("是") : tr("否"));
    m_table->setRowKey(row, QString::fromStdString(dev.mac));
}

// A row kept across a refresh keeps its buttons, and only the add button comes or goes with the
// "added" mark. A row whose cells another device takes over (turnRowsOver) points its buttons at that
// device, and a press begun on one of them for the device before is dropped, not clicked.
void COnlinedevDlg::refillRow(int row, const DISCOVERED_DEVICE_S &dev)
{
    fillTexts(row, dev);
    QWidget *cell = m_onlineTable->cellWidget(row, kOperationColumn);
    if (!cell)
        return; // still to be made, for the device then in its place
    const QString mac = QString::fromStdString(dev.mac);
    QToolButton *add = nullptr;
    for (QToolButton *b : cell->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (b->property(kMacProperty).toString() != mac) {
            b->setDown(false);
            b->setProperty(kMacProperty, mac);
        }
        if (b->property(kAddsProperty).toBool())
            add = b;
    }
    if (dev.added && add) {
        delete add;
    } else if (!dev.added && !add) {
        auto *layout = qobject_cast<QHBoxLayout *>(cell->layout());
        if (layout)
            layout->insertWidget(0, makeAddButton(cell, QString::fromStdString(dev.mac)));
    }
}

QWidget *COnlinedevDlg::makeOperations(const DISCOVERED_DEVICE_S &dev)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("operations_cell"));
    auto *layout = new QHBoxLayout(cell);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString mac = QString::fromStdString(dev.mac);
    auto button = [&](const char *icon, const QString &tip, void (COnlinedevDlg::*slot)()) {
        auto *b = new QToolButton(cell);
        b->setFixedSize(24, 24);
        b->setIconSize(QSize(24, 24));
        b->setIcon(rowIcon(QLatin1String(icon)));
        b->setToolTip(tip);
        b->setProperty(kMacProperty, mac);
        connect(b, &QToolButton::clicked, this, slot);
        layout->addWidget(b);
    };
    if (!dev.added)
        layout->addWidget(makeAddButton(cell, mac));
    button(":/res/images/editpasswd.png", tr("修改设备密码"), &COnlinedevDlg::onModifyPasswdBtnClicked);
    button(":/res/images/editnet.png", tr("修改网络信息"), &COnlinedevDlg::modifyNetworkInfo);
    return cell;
}

QToolButton *COnlinedevDlg::makeAddButton(QWidget *cell, const QString &mac)
{
    auto *b = new QToolButton(cell);
    b->setFixedSize(24, 24);
    b->setIconSize(QSize(24, 24));
    b->setIcon(rowIcon(QStringLiteral(":/res/images/add.png")));
    b->setToolTip(tr("添加设备"));
    b->setProperty(kMacProperty, mac);
    b->setProperty(kAddsProperty, true);
    connect(b, &QToolButton::clicked, this, &COnlinedevDlg::onAddDevBtnClicked);
    return b;
}

const DISCOVERED_DEVICE_S *COnlinedevDlg::deviceByMac(const QString &mac) const
{
    const auto found = m_indexOfMac.find(mac.toStdString());
    return found == m_indexOfMac.end() ? nullptr : &m_onlineDevs[found->second];
}

const DISCOVERED_DEVICE_S *COnlinedevDlg::senderDevice() const
{
    const auto *b = qobject_cast<const QToolButton *>(sender());
    return b ? deviceByMac(b->property(kMacProperty).toString()) : nullptr;
}

// ---- Selection ----

void COnlinedevDlg::onChecksChanged()
{
    if (m_restoring)
        return;
    // A select-all checks thousands of rows at once: the selection is looked up by MAC, not searched.
    QList<Selected> kept;
    QSet<QString> keptMacs;
    for (const Selected &s : m_selected) {
        const QString mac = QString::fromStdString(s.dev.mac);
        const int row = m_table->rowOf(mac);
        if (row < 0 || m_table->isRowChecked(row)) {
            kept.append(s);
            keptMacs.insert(mac);
        }
    }
    for (const QString &mac : m_table->checkedKeys()) {
        const DISCOVERED_DEVICE_S *dev = keptMacs.contains(mac) ? nullptr : deviceByMac(mac);
        if (dev) {
            kept.append({QString::fromStdString(dev->ip), *dev});
            keptMacs.insert(mac);
        }
    }
    m_selected = kept;
}

void COnlinedevDlg::clearSelection()
{
    m_restoring = true;
    m_table->setAllChecked(false);
    m_restoring = false;
    m_selected.clear();
}

void COnlinedevDlg::showAllRows()
{
    m_table->setFieldFilters({});
    m_table->applySearch();
}

void COnlinedevDlg::filterOnlineDev()
{
    showAllRows();
    clearSelection();
    m_table->setFieldFilters({{1, ui->ip_line->text()}});
    m_table->applySearch();
}

void COnlinedevDlg::resetSearchInfo()
{
    ui->ip_line->clear();
    showAllRows();
    clearSelection();
}

void COnlinedevDlg::refreshOnlineDev()
{
    ui->ip_line->clear();
    showAllRows();
    clearSelection();
    onTimerExec();
}

void COnlinedevDlg::onFlushSelectedDev()
{
    onTimerExec();
    clearSelection();
}

void COnlinedevDlg::noSelectionBox()
{
    CMsgBox box(2, tr("提示"), tr("当前未选中设备"));
    box.setFixedWidth(400);
    box.exec();
}

// ---- Operations ----

void COnlinedevDlg::onAddDevBtnClicked()
{
    const DISCOVERED_DEVICE_S *dev = senderDevice();
    if (!dev)
        return;
    auto *dlg = new CCommonDlg(3, QString());
    connect(dlg, &CCommonDlg::add_dev_sig, this, &COnlinedevDlg::addOnlineDev);
    dlg->m_ipList = {QString::fromStdString(dev->ip)};
    dlg->setDeviceList({*dev});
    dlg->initAddDevPage();
    dlg->exec();
}

void COnlinedevDlg::onAddMultiDevClicked()
{
    if (m_selected.isEmpty()) {
        noSelectionBox();
        return;
    }
    auto *dlg = new CCommonDlg(3, QString());
    connect(dlg, &CCommonDlg::add_dev_sig, this, &COnlinedevDlg::addOnlineDev);
    QList<DISCOVERED_DEVICE_S> devs;
    for (const Selected &s : m_selected) {
        dlg->m_ipList.append(s.ip);
        devs.append(s.dev);
    }
    dlg->setDeviceList(devs);
    dlg->initAddDevPage();
    dlg->exec();
}

void COnlinedevDlg::modifyOnlineDev()
{
    if (m_selected.isEmpty()) {
        noSelectionBox();
        return;
    }
    auto *dlg = new CCommonDlg(7, QString());
    connect(dlg, &CCommonDlg::flush_dev_sig, this, &COnlinedevDlg::onFlushSelectedDev);
    for (const Selected &s : m_selected)
        dlg->m_batchList.append({QString::fromStdString(s.dev.mac), s.ip});
    dlg->exec();
}

void COnlinedevDlg::onModifyPasswdBtnClicked()
{
    const DISCOVERED_DEVICE_S *dev = senderDevice();
    if (!dev) {
        CMsgBox box(2, tr("警告"), tr("设备信息获取失败"));
        box.setFixedWidth(400);
        box.exec();
        return;
    }
    const QString ip = QString::fromStdString(dev->ip);
    const QString mac = QString::fromStdString(dev->mac);
    auto *dlg = new CCommonDlg(5, ip, mac);
    dlg->setPasswdDevInfo(ip, mac, QString::fromStdString(dev->serial), QString::fromStdString(dev->deviceTime),
                          QString::fromStdString(dev->dynamicFactor));
    dlg->exec();
}

void COnlinedevDlg::modifyNetworkInfo()
{
    const DISCOVERED_DEVICE_S *dev = senderDevice();
    if (!dev)
        return;
    auto *dlg = new CCommonDlg(6, QString::fromStdString(dev->ip), QString::fromStdString(dev->mac));
    dlg->exec();
    onTimerExec();
}

void COnlinedevDlg::addOnlineDev(QString, QString, QString, QString)
{
    refreshOnlineDev();
    emit reloadDevSig();
}

void COnlinedevDlg::onAddDevResult(QList<QString> fail_list)
{
    if (!fail_list.isEmpty()) {
        qDebug() << "add dev failed!";
        return;
    }
    onTimerExec();
    clearSelection();
}

void COnlinedevDlg::closeOnlineDlg()
{
    emit reloadDevSig();
    close();
}

void COnlinedevDlg::exportOnlineDev()
{
    if (m_selected.isEmpty()) {
        noSelectionBox();
        return;
    }
    const QString path = FileDialog::getSaveFileName(this, tr("保存表格"),
                                                     clientfiles::dialogStart(QDir::currentPath() + "/online_device.csv"),
                                                     tr("csv File(*.csv)"));
    if (path.isEmpty())
        return;
    CCsvWriter csv;
    QStringList header;
    for (int column = 1; column <= kAddedColumn; ++column) {
        const QTableWidgetItem *item = m_onlineTable->horizontalHeaderItem(column);
        header << (item ? item->text() : QString());
    }
    csv.addLine(header, true);
    for (int row = 0; row < m_onlineTable->rowCount(); ++row) {
        if (!m_table->isRowChecked(row))
            continue;
        QStringList fields;
        for (int column = 1; column <= kAddedColumn; ++column) {
            const QTableWidgetItem *item = m_onlineTable->item(row, column);
            fields << (item ? item->text() : QString());
        }
        csv.addLine(fields, true);
    }
    QString error;
    if (!csv.save(path, &error)) {
        CMsgBox box(2, tr("警告"), tr("导出失败，无法写入文件：%1\n%2").arg(QDir::toNativeSeparators(path), error));
        box.setFixedWidth(450);
        box.exec();
    }
}
