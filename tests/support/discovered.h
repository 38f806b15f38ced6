// Whether the device manager lists a MAC among the devices found, and its entry when it does.
#pragma once

#include "devicemanage/devicemanage.h"

#include <QString>

#include <vector>

inline bool discovered(const QString &mac, DISCOVERED_DEVICE_S *out = nullptr)
{
    std::vector<DISCOVERED_DEVICE_S> list;
    CDeviceManage::getInstance()->getDiscoveredDevices(list);
    for (const DISCOVERED_DEVICE_S &d : list) {
        if (d.mac == mac.toStdString()) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}
