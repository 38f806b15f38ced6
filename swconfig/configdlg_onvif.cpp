// The linked-camera page of the configuration window: the cameras and other ONVIF devices the switch
// has found behind its ports.
#include "core/utils.h"
#include "devicemanage/deviceconfig.h"
#include "swconfig/configpagetable.h"
#include "swconfig/listconfigpage.h"
#include "ui_configdialog.h"

#include <QCoreApplication>

namespace {

int loadOnvifInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<ONVIF_DEVICE_INFO_S> &out)
{
    return getSwitchLinkDev(ip, auth, &out);
}

// The type code comes from the switch: one the name table lacks is an unknown device (code 0).
QString deviceTypeText(int32_t code)
{
    QString name = devTypeName(code);
    if (name.isEmpty())
        name = devTypeNames[0];
    return QCoreApplication::translate("devTypeNames", name.toUtf8().constData());
}

class COnvifPage : public CListConfigPage<ONVIF_DEVICE_INFO_S>
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit COnvifPage(CConfigDlg *dlg)
        : CListConfigPage(dlg, PAGE_ONVIF, &loadOnvifInfo)
    {
    }

    void build() override
    {
        buildList(form()->onvif_flush_btn, form()->onvif_line, form()->verticalLayout_6,
                  QStringLiteral("m_onvifTable"), {tr("IP地址"), tr("MAC地址"), tr("SN"), tr("型号"), tr("类型")},
                  {120, 120, 120, 150, 150});
    }

protected:
    // Addresses and serial numbers are read whole.
    QVector<int> wholeColumns() const override { return {0, 1, 2}; }

    QStringList rowTexts(const ONVIF_DEVICE_INFO_S &d) const override
    {
        return {QString::fromStdString(d.Ip), QString::fromStdString(d.Mac), QString::fromStdString(d.DevSeqNumber),
                QString::fromStdString(d.DeviceFamily), deviceTypeText(d.DeviceType)};
    }
};

} // namespace

std::unique_ptr<CConfigPage> makeOnvifPage(CConfigDlg *dlg)
{
    return std::make_unique<COnvifPage>(dlg);
}
