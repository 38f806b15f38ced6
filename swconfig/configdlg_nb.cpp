// The neighbour page of the configuration window: the network devices the switch sees behind its ports.
#include "devicemanage/deviceconfig.h"
#include "swconfig/configpagetable.h"
#include "swconfig/listconfigpage.h"
#include "ui_configdialog.h"

#include <QCoreApplication>

namespace {

int loadNbInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_NEIGHBOR_INFO_S> &out)
{
    return getSwitchNeighbour(ip, auth, &out);
}

class CNbPage : public CListConfigPage<SW_NEIGHBOR_INFO_S>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CNbPage(CConfigDlg *dlg)
        : CListConfigPage(dlg, PAGE_NB, &loadNbInfo)
    {
    }

    void build() override
    {
        buildList(form()->nb_flush_btn, form()->nb_line, form()->verticalLayout_3, QStringLiteral("m_nbTable"),
                  {tr("IP地址"), tr("MAC地址"), tr("SN"), tr("型号"), tr("连接端口")}, {120, 120, 120, 120, 120});
    }

protected:
    // Addresses, serial numbers and port names are read whole.
    QVector<int> wholeColumns() const override { return {0, 1, 2, 4}; }

    QStringList rowTexts(const SW_NEIGHBOR_INFO_S &n) const override
    {
        return {QString::fromStdString(n.Ip), QString::fromStdString(n.Mac), QString::fromStdString(n.SN),
                QString::fromStdString(n.Module), portName(n.InPort)};
    }

private:
    // The name of the switch's own port with that id; empty when the port list has none.
    QString portName(int32_t portId) const
    {
        QString name;
        for (const auto &entry : dlg()->portMap()) {
            if (entry.second.PortId == portId)
                name = entry.first;
        }
        return name;
    }
};

} // namespace

std::unique_ptr<CConfigPage> makeNbPage(CConfigDlg *dlg)
{
    return std::make_unique<CNbPage>(dlg);
}
