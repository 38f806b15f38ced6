#include "topo/topostates.h"

#include "core/resultcode.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "topo/topobuild.h"

#include <QThread>

TOPO_STATES_S fetchNodeStates(std::vector<std::string> switchIps)
{
    TOPO_STATES_S out;
    const auto manager = CDeviceManage::getInstance();
    for (const std::string &ip : switchIps) {
        ADDED_DEVICE_S added;
        const CDeviceManage::LoginDecision d = manager->loginDecision(ip, CDeviceManage::LoginPath::Draw, &added);
        if (added.dev.ip.empty())
            continue;
        // A pair the manager holds back (refused, a lock-out, or one the list cannot keep a refusal of)
        // is not offered: every refusal counts towards the switch locking this computer out. The switch
        // is drawn offline until the operator logs in from its row.
        if (d.sendStored) {
            std::vector<ONVIF_DEVICE_INFO_S> devices;
            SW_AUTH_INFO_S auth = added.auth;   // the reply's nonce stays with this copy
            const int rc = getSwitchLinkDev(ip, auth, &devices);
            for (const ONVIF_DEVICE_INFO_S &linked : devices)
                out.linkedIps.push_back(linked.Ip);
            // A refusal of the pair itself is the manager's to keep; the state drawn is the one it holds.
            if (refusesPair(rc, auth.loginState))
                manager->credentialsRefused(ip, auth, rc, &added.auth);
        }
        out.addedSwitches.push_back(added);
        if (added.auth.loginState == 1)
            out.onlineSwitches.push_back(added);
    }
    CTopoBuild::settle();
    return out;
}
