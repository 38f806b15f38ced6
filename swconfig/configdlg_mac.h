// The MAC table page's table, shared with its benchmark (tables of many thousand entries).
#pragma once

#include "devicemanage/deviceconfig.h"

#include <vector>

class CTableHelper;
class QTableWidget;

// The columns and conventions of the MAC table (no check column, searched over every column).
CTableHelper *setupMacTable(QTableWidget *table);
// One row per entry in the switch's order: running number from 1, address, port name.
void fillMacTable(CTableHelper *helper, const std::vector<SW_MAC_INFO_S> &macs);
