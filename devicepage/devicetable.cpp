// The device table page: its build, the poll of the device manager with its change test, the
// filters, the no-data row and the first load.
#include "devicepage/devicetable.h"

#include "common/checkboxheaderview.h"
#include "common/identitytext.h"
#include "common/logintexts.h"
#include "common/pagework.h"
#include "common/tablehelper.h"
#include "core/resultcode.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/requestgate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpacerItem>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace {

constexpr int kColumns = 8;
constexpr int kNameColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kIpColumn = 3;
constexpr int kModelColumn = 4;
constexpr int kSerialColumn = 5;
constexpr int kStateColumn = 6;
constexpr int kOperationsColumn = 7;
constexpr int kRefreshMs = 30000;

// Every row button carries its switch's IP, so a slot knows its switch without a row number.
const char *const kIpProperty = "zarnRowIp";
// The login state a state label or an operations cell shows now (-1 before the first styling).
const char *const kStateProperty = "zarnLoginState";

const char *const kOnlineStyle = "border-radius: 2px; border:1px solid #74c237; color: #74c237; font-size:14px; "
                                 "background-color: rgba(116,194,55,0.20);";
// One grey for the offline text, its border and its 20% fill: #999999 on its own fill over the dark row
// read at under 4.5:1, so the grey is lighter, and the fill made from it follows.
const char *const kOfflineStyle = "border-radius: 2px; border:1px solid #ADADAD; color: #ADADAD; font-size:14px; "
                                  "background-color: rgba(173,173,173,0.20);";
const char *const kRowButtonStyle = "QToolButton{border:none; background:transparent;} "
                                    "QToolTip{border: border-radius: 2px;background:transparent;}";
const char *const kEditStyle = "QLineEdit{ color:rgba(0,0,0,0.85); }\n"
                               "QLineEdit[text=\"\"]{ color:rgba(0,0,0,0.55); }";

struct RowButton
{
    CDeviceTable::Operation op;
    const char *objectName;
    const char *picture;
    bool needsLogin; // enabled only while the switch is logged in
    void (CDeviceTable::*slot)();
};

// The operations cell, left to right.
const RowButton kRowButtons[] = {
    {CDeviceTable::Operation::WebInterface, "detailBtn", ":/res/images/sysinfo.png", true,
     &CDeviceTable::on_detail_clicked},
    {CDeviceTable::Operation::Configuration, "settingBtn", ":/res/images/config.png", true,
     &CDeviceTable::on_set_clicked},
    {CDeviceTable::Operation::Network, "modifyBtn", ":/res/images/edit.png", false, &CDeviceTable::on_modify_clicked},
    {CDeviceTable::Operation::Refresh, "flushBtn", ":/res/images/flush.png", false,
     &CDeviceTable::on_flushdev_clicked},
};
constexpr size_t kRowButtonCount = sizeof(kRowButtons) / sizeof(kRowButtons[0]);
// The operations cell: its buttons of 24 px, 8 px apart, 2 px margins on either side. The column is
// never narrower, or the last button would lie past the column's edge (under the scroll bar).
constexpr int kRowButtonSide = 24;
constexpr int kRowButtonSpacing = 8;
constexpr int kRowButtonMargin = 2;
constexpr int kOperationsWidth = int(kRowButtonCount) * kRowButtonSide + (int(kRowButtonCount) - 1) * kRowButtonSpacing
                                 + 2 * kRowButtonMargin;

// The picture, and a faded copy for the disabled state: the style's own disabled tint barely shows
// on light pictures over the dark table.
QIcon rowIcon(const QString &path)
{
    const QPixmap normal(path);
    QIcon icon(normal);
    if (!normal.isNull()) {
        QPixmap faded(normal.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

QToolButton *makeToolButton(const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(rowIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

CDeviceTable::BuiltHook &builtHook()
{
    static CDeviceTable::BuiltHook hook;
    return hook;
}

} // namespace

bool CDeviceTable::operationBuilt(Operation op)
{
    const BuiltHook &hook = builtHook();
    return hook ? hook(op) : operationReady(op);
}

CDeviceTable::BuiltHook CDeviceTable::setOperationBuiltHook(BuiltHook hook)
{
    BuiltHook previous = builtHook();
    builtHook() = std::move(hook);
    return previous;
}

bool CDeviceTable::sameList(const std::vector<ADDED_DEVICE_S> &a, const std::vector<ADDED_DEVICE_S> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].devName != b[i].devName || !(a[i].dev == b[i].dev))
            return false;
    }
    return true;
}

CDeviceTable::CDeviceTable(QWidget *parent)
    : QWidget(parent)
    , m_alive(std::make_shared<std::atomic<bool>>(true))
{
    setObjectName(QStringLiteral("CDeviceTable"));
    // Configuration windows cannot reach this folder: the login they offer after a refusal is this page's.
    setLoginOffer([](const QString &ip, const QString &question) { return askToLogIn(ip, question); });
    for (const RowButton &rb : kRowButtons)
        m_rowIcons.append(rowIcon(QLatin1String(rb.picture)));

    auto *inner = new QWidget;
    initView();
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 6, 0, 0);
    innerLayout->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 0, 6, 0);
    searchRow->addWidget(m_nameLabel);
    searchRow->addWidget(m_nameEdit);
    searchRow->addItem(new QSpacerItem(50, 30, QSizePolicy::Minimum, QSizePolicy::Minimum));
    searchRow->addWidget(m_ipLabel);
    searchRow->addWidget(m_ipEdit);
    searchRow->addItem(new QSpacerItem(100, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    searchRow->addWidget(m_searchBtn);
    searchRow->addWidget(m_resetBtn);

    auto *toolRow = new QHBoxLayout;
    toolRow->setSpacing(8);
    toolRow->setContentsMargins(6, 10, 6, 10);
    toolRow->addWidget(m_addBtn);
    toolRow->addWidget(m_createBtn);
    toolRow->addWidget(m_deleteBtn);
    toolRow->addWidget(m_exportBtn);
    toolRow->addWidget(m_flushLabel);
    toolRow->addItem(new QSpacerItem(100, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));

    innerLayout->addLayout(searchRow);
    innerLayout->addLayout(toolRow);
    innerLayout->addWidget(m_table);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(20, 10, 20, 10);
    pageLayout->setSpacing(10);
    pageLayout->addWidget(inner);

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &CDeviceTable::onTimerRefresh);
    m_refreshTimer->start(kRefreshMs);
}

CDeviceTable::~CDeviceTable()
{
    *m_alive = false;
}

void CDeviceTable::initView()
{
    m_nameLabel = new QLabel;
    m_ipLabel = new QLabel;
    for (QLineEdit **edit : {&m_nameEdit, &m_ipEdit}) {
        *edit = new QLineEdit;
        QLineEdit *e = *edit;
        e->setFixedWidth(200);
        e->setMaxLength(32);
        e->setStyleSheet(QString::fromLatin1(kEditStyle));
        // The grey rule for an empty field follows the text only when the edit is polished again.
        connect(e, &QLineEdit::textChanged, e, [e] {
            e->style()->unpolish(e);
            e->style()->polish(e);
        });
    }
    m_nameEdit->setObjectName(QStringLiteral("name_edit"));
    m_ipEdit->setObjectName(QStringLiteral("ip_edit"));

    m_searchBtn = new QToolButton;
    m_searchBtn->setObjectName(QStringLiteral("search_btn"));
    m_resetBtn = new QToolButton;
    m_resetBtn->setObjectName(QStringLiteral("reset_btn"));
    connect(m_searchBtn, &QToolButton::clicked, this, &CDeviceTable::onSearchTable);
    connect(m_resetBtn, &QToolButton::clicked, this, &CDeviceTable::onResetSearch);

    m_addBtn = makeToolButton(QStringLiteral(":/res/images/search.png"), nullptr);
    m_addBtn->setObjectName(QStringLiteral("add_btn"));
    // At least the sizes the layout was drawn for; wider where a language's text needs it.
    m_addBtn->setFixedHeight(30);
    m_addBtn->setMinimumWidth(110);
    m_createBtn = makeToolButton(QStringLiteral(":/res/images/add.png"), nullptr);
    m_createBtn->setObjectName(QStringLiteral("create_btn"));
    m_createBtn->setFixedHeight(30);
    m_createBtn->setMinimumWidth(80);
    m_deleteBtn = makeToolButton(QStringLiteral(":/res/images/delete.png"), nullptr);
    m_deleteBtn->setObjectName(QStringLiteral("delete_btn"));
    m_exportBtn = makeToolButton(QStringLiteral(":/res/images/export.png"), nullptr);
    m_exportBtn->setObjectName(QStringLiteral("exportdev_btn"));
    m_flushLabel = new QLabel;
    m_flushLabel->setObjectName(QStringLiteral("flush_lbl"));
    connect(m_addBtn, &QToolButton::clicked, this, &CDeviceTable::on_find_clicked);
    connect(m_createBtn, &QToolButton::clicked, this, &CDeviceTable::onAddDeviceClicked);
    connect(m_deleteBtn, &QToolButton::clicked, this, &CDeviceTable::on_delete_clicked);
    connect(m_exportBtn, &QToolButton::clicked, this, &CDeviceTable::onExportdevClicked);
    // Until the add dialogs exist their buttons must not look as if they did something.
    m_addBtn->setEnabled(operationBuilt(Operation::SearchAdd));
    m_createBtn->setEnabled(operationBuilt(Operation::ManualAdd));

    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("m_table"));
    m_table->setColumnCount(kColumns);
    CTableHelper::Options options;
    options.check = CTableHelper::CheckColumn::ThreeStatesVisibleRows;
    options.checkCell = CTableHelper::CheckCell::Widget;
    options.checkBoxName = QStringLiteral("checkSelect");
    options.headerStyle = QPoint(15, 5);
    options.headerName = QStringLiteral("check_header_view");
    options.keyColumn = kIpColumn;
    options.rowHeight = 40;
    options.columnWidths = {80, 150, 150, 180, 250, 250, 150, qMax(80, kOperationsWidth)};
    m_helper = new CTableHelper(m_table, options);
    // The header's box is drawn 15 px down and 20 px high: a header of a row's height shows it whole.
    m_helper->header()->setFixedHeight(40);
    m_table->setMouseTracking(true);
    connect(m_helper->header(), &QHeaderView::sectionClicked, this, &CDeviceTable::onHeaderClicked);
    connect(m_table, &QTableWidget::entered, this, &CDeviceTable::onShowToolTip);

    setTexts();
}

void CDeviceTable::showEvent(QShowEvent *event)
{
    // The header's style sheet is in force once it is shown: titles are measured again then.
    fitColumnsToTitles();
    QWidget::showEvent(event);
}

void CDeviceTable::fitColumnsToTitles()
{
    // A title wider than its column in this language widens the column; the drawn widths stay the least.
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 1; column < m_table->columnCount() - 1; ++column)
        header->resizeSection(column, qMax(header->sectionSize(column), header->sectionSizeHint(column)));
}

void CDeviceTable::setTexts()
{
    m_table->setHorizontalHeaderLabels({QString(), tr("交换机名称"), tr("连接类型"), tr("连接参数"), tr("设备类型"),
                                        tr("序列号"), tr("网络状态"), tr("操作")});
    fitColumnsToTitles();
    m_addBtn->setText(tr("搜索添加"));
    m_createBtn->setText(tr("手动添加"));
    m_deleteBtn->setText(tr("删除"));
    m_exportBtn->setText(tr("导出"));
    m_searchBtn->setText(tr("查询"));
    m_resetBtn->setText(tr("重置"));
    m_flushLabel->setText(tr("每30s自动刷新"));
    m_nameLabel->setText(tr("交换机名称:"));
    m_ipLabel->setText(tr("IP地址:"));
    m_nameEdit->setPlaceholderText(tr("请输入"));
    m_ipEdit->setPlaceholderText(tr("请输入"));
}

void CDeviceTable::retranslateUi()
{
    setTexts();
    updateTable();
    // Unlike the rows' texts, their tooltips are set when a row is built: set them again here so a
    // language change reaches them before the next rebuild.
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        QWidget *cell = m_table->cellWidget(row, kOperationsColumn);
        if (cell == nullptr)
            continue;
        const QStringList tips = rowButtonTips();
        for (size_t i = 0; i < kRowButtonCount; ++i) {
            if (auto *button = cell->findChild<QToolButton *>(QLatin1String(kRowButtons[i].objectName)))
                button->setToolTip(tips[int(i)]);
        }
    }
}

void CDeviceTable::startInitialLoad()
{
    m_initialLoadRunning = true;
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    runPageWork<bool>(
        this, std::string(), SW_AUTH_INFO_S(),
        [alive](const std::string &, SW_AUTH_INFO_S &, bool &ready) {
            // Only an atomic flag is read, so a short poll costs nothing; the page going away ends it.
            std::shared_ptr<CDeviceManage> manager = CDeviceManage::getInstance();
            while (!manager->isInitDone()) {
                if (!*alive)
                    return int(RC_OK);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ready = true;
            return int(RC_OK);
        },
        [this](PageWorkResult<bool> &) {
            m_initialLoadRunning = false;
            updateTable();
            emit initialLoadFinished();
        });
}

int CDeviceTable::updateTable()
{
    std::vector<ADDED_DEVICE_S> copy;
    CDeviceManage::getInstance()->getAddedDevices(copy);
    if (copy.empty()) {
        showNoDataRow();
        return RC_EMPTY_LIST;
    }
    const bool same = sameList(copy, m_devices);
    m_devices = std::move(copy);
    if (same && !m_needRebuild) {
        updateOnlineState();
        return RC_OK;
    }
    rebuildRows();
    return RC_OK;
}

void CDeviceTable::rebuildRows()
{
    m_needRebuild = false;
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_helper->setFieldFilters({{kNameColumn, m_nameFilter}, {kIpColumn, m_ipFilter}});
    m_helper->fill(int(m_devices.size()), [this](int row) { buildRow(row, m_devices[size_t(row)]); });
    // The fill applied the filters again; when they leave nothing, the no-data row says so.
    applyFilter();
}

void CDeviceTable::buildRow(int row, const ADDED_DEVICE_S &device)
{
    const QString ip = QString::fromStdString(device.dev.ip);
    m_helper->setFreeText(row, kNameColumn, QString::fromStdString(device.devName));
    m_helper->setText(row, kTypeColumn, tr("IP/域名"));
    m_helper->setText(row, kIpColumn, ip);
    m_helper->setText(row, kModelColumn, QString::fromStdString(device.dev.model));
    m_helper->setText(row, kSerialColumn, QString::fromStdString(device.dev.serial));
    m_table->setCellWidget(row, kStateColumn, makeStateCell(device.auth.loginState, stateTip(device)));
    m_table->setCellWidget(row, kOperationsColumn, makeOperationsCell(ip, device.auth.loginState));
}

QString CDeviceTable::stateTip(const ADDED_DEVICE_S &device)
{
    // The manager's own decision, so the chip names the cause every other path tells.
    if (device.auth.loginState == 1)
        return QString();
    const LoginCause cause = CDeviceManage::decideLogin(device, CDeviceManage::getInstance()->savedPairsHeldBack(),
                                                        CDeviceManage::LoginPath::Refresh)
                                 .cause;
    const QString ip = QString::fromStdString(device.dev.ip);
    // A held pair says what stops the login; else another device met at the address says why the
    // switch does not come online there.
    if (cause == LoginCause::None && !device.otherMac.empty())
        return otherDeviceAnswersText(ip, QString::fromStdString(device.otherMac));
    return loginCauseText(ip, cause);
}

QWidget *CDeviceTable::makeStateCell(int loginState, const QString &tip)
{
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(cell);
    label->setObjectName(QStringLiteral("online_lbl"));
    label->setFixedHeight(26);
    label->setMinimumWidth(50);
    label->setMaximumWidth(80);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    applyState(label, loginState, tip);
    return cell;
}

QStringList CDeviceTable::rowButtonTips()
{
    // In the order of the operations cell.
    return {tr("设备配置"), tr("系统配置"), tr("网络信息配置"), tr("刷新")};
}

QWidget *CDeviceTable::makeOperationsCell(const QString &ip, int loginState)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("operBtnGroup"));
    auto *layout = new QHBoxLayout(cell);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setSpacing(kRowButtonSpacing);
    layout->setContentsMargins(kRowButtonMargin, 2, kRowButtonMargin, 2);
    const QStringList tips = rowButtonTips();
    for (size_t i = 0; i < kRowButtonCount; ++i) {
        auto *button = new QToolButton(cell);
        button->setObjectName(QLatin1String(kRowButtons[i].objectName));
        button->setFixedSize(kRowButtonSide, kRowButtonSide);
        button->setIcon(m_rowIcons[int(i)]);
        button->setIconSize(QSize(kRowButtonSide, kRowButtonSide));
        button->setStyleSheet(QString::fromLatin1(kRowButtonStyle));
        button->setToolTip(tips[int(i)]);
        button->setProperty(kIpProperty, ip);
        connect(button, &QToolButton::clicked, this, kRowButtons[i].slot);
        layout->addWidget(button);
    }
    applyButtons(cell, loginState);
    return cell;
}

void CDeviceTable::applyState(QLabel *label, int loginState, const QString &tip)
{
    const bool online = loginState == 1;
    const QString text = online ? tr("在线") : tr("离线");
    if (label->text() != text)
        label->setText(text);
    // The chip keeps its word; why the switch is offline is in its tip.
    const QString shownTip = online ? QString() : tip;
    if (label->toolTip() != shownTip)
        label->setToolTip(shownTip);
    // A style sheet costs a re-polish: set it only when the state really changed.
    const QVariant shown = label->property(kStateProperty);
    if (!shown.isValid() || shown.toBool() != online) {
        label->setProperty(kStateProperty, online);
        // Scoped to the chip: a bare rule would style the chip's tip too (a tip takes its widget's sheet).
        label->setStyleSheet(QStringLiteral("QLabel#online_lbl{%1}")
                                 .arg(QString::fromLatin1(online ? kOnlineStyle : kOfflineStyle)));
    }
}

void CDeviceTable::applyButtons(QWidget *operations, int loginState)
{
    for (const RowButton &rb : kRowButtons) {
        auto *button = operations->findChild<QToolButton *>(QLatin1String(rb.objectName), Qt::FindDirectChildrenOnly);
        if (button)
            button->setEnabled(operationBuilt(rb.op) && (!rb.needsLogin || loginState == 1));
    }
}

void CDeviceTable::updateOnlineState()
{
    // First entry per IP, as the rows were built.
    QHash<QString, const ADDED_DEVICE_S *> stateOf;
    stateOf.reserve(int(m_devices.size()));
    for (const ADDED_DEVICE_S &d : m_devices) {
        const QString ip = QString::fromStdString(d.dev.ip);
        if (!stateOf.contains(ip))
            stateOf.insert(ip, &d);
    }
    const QString typeText = tr("IP/域名");
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        const QString ip = m_helper->rowKey(row);
        auto found = stateOf.constFind(ip);
        if (ip.isEmpty() || found == stateOf.constEnd())
            continue;
        if (QTableWidgetItem *type = m_table->item(row, kTypeColumn)) {
            if (type->text() != typeText)
                type->setText(typeText);
        }
        showRowState(row, found.value()->auth.loginState, stateTip(*found.value()));
    }
}

void CDeviceTable::showRowState(int row, int loginState)
{
    // After a row's operation: the cause as the manager holds it now.
    ADDED_DEVICE_S now;
    const bool listed = CDeviceManage::getInstance()->findAddedDevice(m_helper->rowKey(row).toStdString(), &now) == 0;
    showRowState(row, loginState, listed ? stateTip(now) : QString());
}

void CDeviceTable::showRowState(int row, int loginState, const QString &tip)
{
    QWidget *stateCell = m_table->cellWidget(row, kStateColumn);
    QWidget *operations = m_table->cellWidget(row, kOperationsColumn);
    QLabel *label = stateCell ? stateCell->findChild<QLabel *>(QStringLiteral("online_lbl")) : nullptr;
    if (label == nullptr || operations == nullptr)
        return;
    applyState(label, loginState, tip);
    // Both buttons that need a login follow the state: a switch that comes online gets its
    // configuration button back without waiting for a rebuild.
    applyButtons(operations, loginState);
}

void CDeviceTable::showNoDataRow()
{
    m_needRebuild = true;
    m_helper->showNoData(CTableHelper::darkPageNoData(200));
}

void CDeviceTable::applyFilter()
{
    if (m_helper->dataRowCount() == 0) {
        if (m_helper->showsNoData())
            m_needRebuild = true;
        else
            showNoDataRow();
        return;
    }
    m_helper->setFieldFilters({{kNameColumn, m_nameFilter}, {kIpColumn, m_ipFilter}});
    // Rows the search leaves out stay under the no-data row, so each poll refreshes them in place
    // instead of building every row again; a search that finds them again takes the no-data row away.
    if (m_helper->applySearch() == 0)
        m_helper->showNoDataOverRows(CTableHelper::darkPageNoData(200));
}

void CDeviceTable::onTimerRefresh()
{
    if (updateTable() == RC_EMPTY_LIST)
        return;
    applyFilter();
}

void CDeviceTable::reloadTable()
{
    for (int row = 0; row < m_helper->dataRowCount(); ++row) {
        if (m_helper->isRowChecked(row))
            m_helper->setRowChecked(row, false);
    }
    updateTable();
}

void CDeviceTable::on_load_added_dev()
{
    reloadTable();
}

QStringList CDeviceTable::selectedIps() const
{
    return m_helper->checkedKeys();
}

QString CDeviceTable::senderIp() const
{
    const QObject *from = sender();
    return from ? from->property(kIpProperty).toString() : QString();
}

int CDeviceTable::rowOfIp(const QString &ip) const
{
    return m_helper->rowOf(ip);
}
