// The port statistics page of the configuration window: rates and drops per port, refreshed on a timer
// while the page is shown, at once on request, or after the switch reset its counters.
#include "swconfig/configdlg_flow.h"

#include "common/failuretoast.h"
#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"
#include "ui_configdialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

FlowIntervalHook &intervalHook()
{
    static FlowIntervalHook hook;
    return hook;
}

using FlowData = std::vector<SW_PORT_STAT_S>;

int loadFlowInfo(const std::string &ip, SW_AUTH_INFO_S &auth, FlowData &out)
{
    return getSwitchPortStat(ip, auth, &out);
}

// The counters back to zero, then the values the switch gives right after. A refused reset still
// reads, so the table shows what the counters really are.
struct ClearResult
{
    int resetCode = 0;
    FlowData stats;
};

int resetAndLoadFlow(const std::string &ip, SW_AUTH_INFO_S &auth, ClearResult &out)
{
    out.resetCode = resetSwitchPortStat(ip, auth);
    // Credentials the switch refused: sent again, each would count toward it locking this computer out.
    if (refusesLogin(out.resetCode))
        return out.resetCode;
    return getSwitchPortStat(ip, auth, &out.stats);
}

class CFlowPage : public CConfigPageOf<FlowData>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CFlowPage(CConfigDlg *dlg)
        : CConfigPageOf(dlg, PAGE_FLOW, &loadFlowInfo)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        setupToolButton(f->flow_flush_btn, QStringLiteral(":/res/images/flush.png"));
        setupToolButton(f->flow_clear_btn, QStringLiteral(":/res/images/clear.png"));
        QObject::connect(f->flow_flush_btn, &QToolButton::clicked, this, &CFlowPage::onFlushFlow);
        QObject::connect(f->flow_clear_btn, &QToolButton::clicked, this, &CFlowPage::onClearFlow);

        m_flowTimer = new QTimer(dlg());
        m_flowTimer->setObjectName(QStringLiteral("m_flowTimer"));
        QObject::connect(m_flowTimer, &QTimer::timeout, this, &CFlowPage::onTimerTick);
        // The timer runs only while the page is shown: it stops as soon as a page change starts (a
        // tick must not fire inside another page's load or behind the offline box), when another page
        // is shown, and when the window closes.
        QObject::connect(f->treeWidget, &QTreeWidget::itemClicked, m_flowTimer, &QTimer::stop);
        QObject::connect(f->stackedWidget, &QStackedWidget::currentChanged, this, [this](int index) {
            if (index != PAGE_FLOW)
                m_flowTimer->stop();
        });
        QObject::connect(dlg(), &QDialog::finished, m_flowTimer, &QTimer::stop);

        m_flowTable = new QTableWidget(dlg());
        m_flowTable->setObjectName(QStringLiteral("m_flowTable"));
        m_helper = setupConfigTable(m_flowTable,
                                    {tr("端口名称"), tr("发送速率(pps)"), tr("接收速率(pps)"), tr("发送速率(bps)"),
                                     tr("接收速率(bps)"), tr("发送丢包数"), tr("接收丢包数")},
                                    false, {80, 105, 105, 105, 105, 92, 90}, /*fixedFirst*/ false, 0);
        f->verticalLayout_7->addWidget(m_flowTable);
    }

protected:
    void fillData(const FlowData &stats) override
    {
        // A switch that lists no ports (or a failed read) leaves the table as it was.
        if (stats.empty())
            return;
        m_helper->fill(int(stats.size()), [&](int row) {
            const SW_PORT_STAT_S &s = stats[size_t(row)];
            m_helper->setText(row, 0, QString::fromStdString(s.PortName));
            const uint32_t values[] = {s.TxPps, s.RxPps, s.TxRate, s.RxRate, s.TxPktsDrop, s.RxPktsDrop};
            for (int c = 0; c < 6; ++c)
                m_helper->setText(row, c + 1, QString::number(values[c]));
        });
        // The next timed refresh comes one full interval after this fill, at the interval chosen now.
        // (The window fills a page before it makes it current: a fill is always for the page shown.)
        if (dlg()->isVisible())
            m_flowTimer->start(flowRefreshInterval(form()->flow_combobox->currentIndex()));
    }

private:
    static void setupToolButton(QToolButton *button, const QString &icon)
    {
        button->setIconSize(QSize(24, 24));
        button->setIcon(pageIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    bool pageShown() const
    {
        return dlg()->isVisible() && form()->stackedWidget->currentIndex() == PAGE_FLOW;
    }

    void onTimerTick()
    {
        if (!pageShown()) {
            m_flowTimer->stop();
            return;
        }
        // With the device manager's record: a pass or another window may have found the window's
        // password refused, or a re-login stored a newer one. Rejected credentials are not sent by a
        // tick, and a tick asks the operator nothing: the timed refresh just ends.
        if (!dlg()->takeManagerLogin()) {
            m_flowTimer->stop();
            return;
        }
        onFlushFlow();
    }

    // One refresh at a time: the timer is stopped while a refresh waits for the switch (a read may take
    // longer than the shortest interval) and started again when it ends, so ticks never pile up.
    void onFlushFlow()
    {
        if (m_refreshing)
            return;
        beginRefresh();
        dlg()->runSwitchWork<FlowData>(
            &loadFlowInfo,
            [this](PageWorkResult<FlowData> &r) {
                m_refreshing = false;
                finishRefresh(r.code == 0 ? r.data : FlowData());
            },
            [this] { stopForRefusal(); });
    }

    void onClearFlow()
    {
        if (m_refreshing)
            return;
        beginRefresh();
        dlg()->runSwitchWork<ClearResult>(
            &resetAndLoadFlow,
            [this](PageWorkResult<ClearResult> &r) {
                m_refreshing = false;
                if (r.data.resetCode != 0)
                    showFailureToast(dlg());
                finishRefresh(r.code == 0 ? r.data.stats : FlowData());
            },
            [this] { stopForRefusal(); });
    }

    // The switch refused the window's credentials, or the gate kept them back (the operator hears why
    // from the window): the timed refresh ends, as each tick would send them again, and the rows stay.
    void stopForRefusal()
    {
        m_refreshing = false;
        m_flowTimer->stop();
    }

    void beginRefresh()
    {
        m_refreshing = true;
        m_resumeTimer = m_flowTimer->isActive();
        m_flowTimer->stop();
    }

    // A failed or empty read keeps the rows, and a timer that ran goes on at the interval of the last
    // fill (one that never ran, because no fill had rows yet, stays off).
    void finishRefresh(const FlowData &stats)
    {
        if (!pageShown())
            return;
        if (!stats.empty())
            fillData(stats);
        else if (m_resumeTimer)
            m_flowTimer->start();
    }

    QTableWidget *m_flowTable = nullptr;
    CTableHelper *m_helper = nullptr;
    QTimer *m_flowTimer = nullptr;
    bool m_refreshing = false;
    bool m_resumeTimer = false;
};

} // namespace

int flowRefreshInterval(int comboIndex)
{
    if (intervalHook())
        return intervalHook()(comboIndex);
    return comboIndex == 0 ? 10000 : comboIndex == 1 ? 30000 : 60000;
}

FlowIntervalHook setFlowIntervalHook(FlowIntervalHook hook)
{
    FlowIntervalHook old = std::move(intervalHook());
    intervalHook() = std::move(hook);
    return old;
}

std::unique_ptr<CConfigPage> makeFlowPage(CConfigDlg *dlg)
{
    return std::make_unique<CFlowPage>(dlg);
}
