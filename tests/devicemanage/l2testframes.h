// Shared by the layer-2 frame and capture tests: hex text as bytes, and the network settings both send.
#pragma once

#include "core/records.h"

#include <QByteArray>

// "0a 0b 0c" as bytes; blanks are for the reader.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Static address 192.168.1.20/24, gateway .1, DNS .2.
inline SW_NET_INFO_S exampleNet()
{
    SW_NET_INFO_S net;
    net.IsDHCP = 0;
    net.IsDNS = 1;
    net.Ip = "192.168.1.20";
    net.NetMask = "255.255.255.0";
    net.GateWay = "192.168.1.1";
    net.DNS = "192.168.1.2";
    return net;
}
