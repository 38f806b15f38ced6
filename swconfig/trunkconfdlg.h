// The link aggregation page's dialog: the member ports of a new group.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <map>
#include <vector>

class MultiSelectComboBox;
class QLabel;

// The group id a new group takes: the lowest id no group of `groups` holds, so an existing group is
// never replaced.
uint32_t lowestFreeAggId(const std::vector<SW_TRUNK_INFO_S> &groups);

class CTrunkConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // aggId: the group being edited, or -1 for a new one; members: its port names joined with ",".
    CTrunkConfDlg(QString ip, int aggId, QString members, std::map<QString, PORT_INFO_S> portMap);
    ~CTrunkConfDlg() override;

public slots:
    void onSetTrunk();

protected:
    void apply() override { onSetTrunk(); }

private:
    void initView();

    int m_aggId;
    QString m_members;
    std::map<QString, PORT_INFO_S> m_portMap;
    QLabel *m_memberLabel = nullptr;
    MultiSelectComboBox *m_memberBox = nullptr;
};
