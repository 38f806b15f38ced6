// The storm-control page of the configuration window: one rate for three kinds of traffic and each
// kind's ports, changed for one kind from its row or for the checked kinds through CStormConfDlg.
#include "common/msgbox.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "swconfig/stormconfdlg.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace {

int loadStormInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_STORM_INFO_S &out)
{
    return getSwitchPortStorm(ip, auth, &out);
}

// The table's rows, by STORM_TYPE_E.
const char *const kRowNames[STORM_TYPE_COUNT] = {
    QT_TRANSLATE_NOOP("CConfigDlg", "广播速率"),
    QT_TRANSLATE_NOOP("CConfigDlg", "未知单播速率"),
    QT_TRANSLATE_NOOP("CConfigDlg", "未知组播速率"),
};

// The one rate of the three kinds spans their three rows. Drawn as a panel of its own (the light
// header's grey and the input border's, the text in its middle), it reads as one cell for all three
// kinds rather than as the rate of the middle one.
class CSharedRateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setPen(QColor(0xC2, 0xC7, 0xCA));
        painter->setBrush(QColor(0xF7, 0xF8, 0xFA));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4.5, 4.5, -4.5, -4.5), 2, 2);
        painter->restore();
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
        option->palette.setColor(QPalette::Text, QColor(0, 0, 0, 217));
    }
};

class CStormPage : public CConfigPageOf<SW_STORM_INFO_S>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CStormPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_STORM, &loadStormInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        f->storm_btn->setIconSize(QSize(24, 24));
        f->storm_btn->setIcon(pageIcon(QStringLiteral(":/res/images/config.png")));
        f->storm_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QObject::connect(f->storm_btn, &QToolButton::clicked, this, &CStormPage::onSetStorm);

        m_table = new QTableWidget(dlg());
        m_table->setObjectName(QStringLiteral("m_stormTable"));
        m_helper = setupConfigTable(m_table, {QString(), tr("类型"), tr("速率(%)"), tr("端口列表"), tr("操作")}, true,
                                    {60, 140, 90, 270, 90});
        m_table->setItemDelegateForColumn(2, new CSharedRateDelegate(m_table));
        // A kind's port list is read whole, on as many lines as it needs, never cut off.
        m_table->setWordWrap(true);
        m_table->setTextElideMode(Qt::ElideNone);
        f->storm_page->layout()->addWidget(m_table);
    }

protected:
    void fillData(const SW_STORM_INFO_S &info) override
    {
        const struct {
            int32_t count;
            const std::vector<SW_STORM_PORT_S> *ports;
        } lists[STORM_TYPE_COUNT] = {{info.PortBcNumber, &info.PortBcList},
                                     {info.PortUcNumber, &info.PortUcList},
                                     {info.PortMcNumber, &info.PortMcList}};
        m_helper->fill(STORM_TYPE_COUNT, [&](int row) {
            m_helper->setText(row, 1, tr(kRowNames[row]));
            // Rows are keyed by the kind's code, which the dialog and the switch take (set after the
            // key column's text, whose item holds it).
            m_helper->setRowKey(row, QString::number(row));
            QStringList names;
            const size_t shown = std::min(size_t(std::max(lists[row].count, 0)), lists[row].ports->size());
            for (size_t i = 0; i < shown; ++i)
                names << QString::fromStdString((*lists[row].ports)[i].PortName);
            m_helper->setText(row, 3, names.join(QStringLiteral(", ")));
            QToolButton *edit = nullptr;
            m_table->setCellWidget(row, 4,
                                   makeRowButton(m_table, "edit_btn", ":/res/images/edit.png", tr("配置风暴控制"), &edit));
            QObject::connect(edit, &QToolButton::clicked, this, &CStormPage::onSetSingleStorm);
        });
        // One rate for all three kinds.
        m_helper->setText(0, 2, info.Rate != 0 ? QString::number(info.Rate) + "%" : QString());
        m_table->setSpan(0, 2, STORM_TYPE_COUNT, 1);
        // A row grows to its wrapped port list and is never lower than the table's rows.
        const int rowHeight = m_table->verticalHeader()->defaultSectionSize();
        for (int row = 0; row < STORM_TYPE_COUNT; ++row) {
            m_table->resizeRowToContents(row);
            m_table->setRowHeight(row, std::max(rowHeight, m_table->rowHeight(row)));
        }
    }

private:
    void onSetStorm()
    {
        const QStringList keys = m_helper->checkedKeys();
        if (keys.isEmpty()) {
            CMsgBox box(2, tr("提示"), tr("请选择风暴控制类型"));
            box.exec();
            return;
        }
        QList<int> types;
        for (const QString &key : keys)
            types << key.toInt();
        openDialog(types);
    }

    // The row's own kind only, whatever else is checked.
    void onSetSingleStorm()
    {
        auto *btn = qobject_cast<QToolButton *>(QObject::sender());
        const QString key = btn ? m_helper->rowKey(rowOfCellWidget(m_table, btn)) : QString();
        if (!key.isEmpty())
            openDialog({key.toInt()});
    }

    void openDialog(const QList<int> &types)
    {
        dlg()->withPortMap([this, types] { openDialogWithPorts(types); });
    }
    void openDialogWithPorts(const QList<int> &types)
    {
        // The dialog shows the switch's settings as they are now: opened on settings it could not read, it
        // would offer to switch those kinds off.
        dlg()->runSwitchWork<SW_STORM_INFO_S>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, SW_STORM_INFO_S &info) {
                return getSwitchPortStorm(ip, auth, &info);
            },
            [this, types](PageWorkResult<SW_STORM_INFO_S> &r) {
                if (r.code != RC_OK) {
                    CMsgBox box(2, tr("警告"), tr("读取风暴控制配置失败，请稍后重试"));
                    box.setFixedWidth(400);
                    box.exec();
                    return;
                }
                reloadAfterDialog((new CStormConfDlg(dlg()->ip(), types, r.data, dlg()->portMap()))->exec());
            });
    }

    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
};

} // namespace

std::unique_ptr<CConfigPage> makeStormPage(CConfigDlg *dlg)
{
    return std::make_unique<CStormPage>(dlg);
}
