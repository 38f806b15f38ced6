// The page table of the configuration window. A new page is one source file (configdlg_<page>.cpp,
// defining its make function) and one row here.
#include "swconfig/configpagetable.h"

#include "swconfig/configpage.h"

#include <QtGlobal>

// Each page's source file defines its own make function; these declarations link the rows below to
// them by name.
std::unique_ptr<CConfigPage> makeUserPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeTimePage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeMaintainPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeSafePage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeNbPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeOnvifPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makePoePage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makePortConfPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeMirrorPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeVlanPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makePortVlanPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeFlowPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeStpPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeMacPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeTrunkPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeCarPage(CConfigDlg *dlg);
std::unique_ptr<CConfigPage> makeStormPage(CConfigDlg *dlg);

// The rows follow the enum's order, USER through POE, so each of the 17 rows sits at the index
// equal to its id.
const std::vector<CONFIG_PAGE_ROW_S> &configPageTable()
{
    // Built once on the first call. QT_TRANSLATE_NOOP only marks each caption for extraction, so
    // the stored text stays untranslated until it is translated in context CConfigDlg where it is
    // used.
    static const std::vector<CONFIG_PAGE_ROW_S> rows = {
        {PAGE_USER, QT_TRANSLATE_NOOP("CConfigDlg", "用户管理"), makeUserPage},
        {PAGE_TIME, QT_TRANSLATE_NOOP("CConfigDlg", "时间配置"), makeTimePage},
        {PAGE_MAINTAIN, QT_TRANSLATE_NOOP("CConfigDlg", "设备维护"), makeMaintainPage},
        {PAGE_SAFE, QT_TRANSLATE_NOOP("CConfigDlg", "安全配置"), makeSafePage},
        {PAGE_NB, QT_TRANSLATE_NOOP("CConfigDlg", "邻居节点信息"), makeNbPage},
        {PAGE_ONVIF, QT_TRANSLATE_NOOP("CConfigDlg", "监控节点信息"), makeOnvifPage},
        {PAGE_FLOW, QT_TRANSLATE_NOOP("CConfigDlg", "流量统计"), makeFlowPage},
        {PAGE_STP, QT_TRANSLATE_NOOP("CConfigDlg", "端口防环路配置"), makeStpPage},
        {PAGE_PORTCONF, QT_TRANSLATE_NOOP("CConfigDlg", "端口配置"), makePortConfPage},
        {PAGE_MIRROR, QT_TRANSLATE_NOOP("CConfigDlg", "端口镜像"), makeMirrorPage},
        {PAGE_MAC, QT_TRANSLATE_NOOP("CConfigDlg", "MAC地址"), makeMacPage},
        {PAGE_VLAN, QT_TRANSLATE_NOOP("CConfigDlg", "VLAN配置"), makeVlanPage},
        {PAGE_PORTVLAN, QT_TRANSLATE_NOOP("CConfigDlg", "端口VLAN"), makePortVlanPage},
        {PAGE_TRUNK, QT_TRANSLATE_NOOP("CConfigDlg", "链路聚合"), makeTrunkPage},
        {PAGE_CAR, QT_TRANSLATE_NOOP("CConfigDlg", "端口限速"), makeCarPage},
        {PAGE_STORM, QT_TRANSLATE_NOOP("CConfigDlg", "端口风暴控制"), makeStormPage},
        {PAGE_POE, QT_TRANSLATE_NOOP("CConfigDlg", "POE配置"), makePoePage},
    };
    // The reference is to the function-local static, which lives until the program ends.
    return rows;
}
