// Port ids and names through the configuration window's port map.
#include "swconfig/portnames.h"

QString portNameOfId(const std::map<QString, PORT_INFO_S> &portMap, uint32_t id)
{
    for (const auto &entry : portMap) {
        if (uint32_t(entry.second.PortId) == id)
            return entry.first;
    }
    return QString();
}

QStringList portNamesInIdOrder(const std::map<QString, PORT_INFO_S> &portMap)
{
    std::map<uint32_t, QString> byId;
    for (const auto &entry : portMap)
        byId.emplace(uint32_t(entry.second.PortId), entry.first);  // keeps the first name of an id
    QStringList names;
    for (const auto &entry : byId)
        names << entry.second;
    return names;
}
