// Port ids and names through the configuration window's port map (name -> port, from the switch's
// port list).
#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

// The name of a port id: the first name, in name order, whose port has that id; empty when none has.
QString portNameOfId(const std::map<QString, PORT_INFO_S> &portMap, uint32_t id);

// One name per port id (the first in name order), ordered by ascending id: the order in which the
// switch numbers its ports, not the order of their names.
QStringList portNamesInIdOrder(const std::map<QString, PORT_INFO_S> &portMap);
