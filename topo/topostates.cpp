#include "topo/topostates.h"

#include "devicemanage/deviceconfig.h"
#include "devicemanage/devicemanage.h"
#include "topo/topobuild.h"

#include <QThread>

TOPO_STATES_S fetchNodeStates(std::vector<std::string> switchIps)
{
    TOPO_STATES_S out;
    for (const std::string &ip : switchIps) {
        ADDED_DEVICE_S added;
        if (CDeviceManage::getInstance()->findAddedDevice(ip, &added) != 0)
            continue;
        out.addedSwitches.push_back(added);
        if (added.auth.loginState == 1)
            out.onlineSwitches.push_back(added);
        // Credentials the switch has refused are not offered again: every refusal counts towards the
        // switch locking this computer out. The operator's re-login clears the state.
        if (added.auth.loginState == 2)
            continue;
        std::vector<ONVIF_DEVICE_INFO_S> devices;
        SW_AUTH_INFO_S auth = added.auth;   // the reply's nonce stays with this copy
        getSwitchLinkDev(ip, auth, &devices);
        for (const ONVIF_DEVICE_INFO_S &d : devices)
            out.linkedIps.push_back(d.Ip);
    }
    CTopoBuild::settle();
    return out;
}
