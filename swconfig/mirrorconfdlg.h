// The mirror page's dialog: the source ports, the direction and the destination port of the switch's
// mirror group.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <map>

class MultiSelectComboBox;
class QComboBox;
class QLabel;

class CMirrorConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // group: the ports to check at first (an empty group for a new one); portMap: the window's port map.
    CMirrorConfDlg(QString ip, SW_MIRROR_INFO_S group, std::map<QString, PORT_INFO_S> portMap);
    ~CMirrorConfDlg() override;

public slots:
    void onSetMirror();

protected:
    void apply() override { onSetMirror(); }

private:
    void initView();

    SW_MIRROR_INFO_S m_group;
    std::map<QString, PORT_INFO_S> m_portMap;
    QLabel *m_directionLbl = nullptr;
    QLabel *m_destLbl = nullptr;
    QLabel *m_sourceLbl = nullptr;
    MultiSelectComboBox *m_sourceBox = nullptr;
    QComboBox *m_directionBox = nullptr;
    QComboBox *m_destBox = nullptr;
};
