// The port VLAN page's dialog: access or trunk, native and permitted VLANs for one or several ports.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <QList>
#include <QStringList>

class MultiSelectComboBox;
class QComboBox;
class QLabel;

class CPortVlanConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // vlanIds: the switch's VLANs, read by the opener just before (the dialog does not open without them).
    CPortVlanConfDlg(QString ip, QList<SW_PORT_VLAN_S> ports, QStringList vlanIds);
    ~CPortVlanConfDlg() override;

public slots:
    void onSetPortVlan();
    void onSetPortVlanType(int index);

protected:
    void apply() override { onSetPortVlan(); }

private:
    void initView();

    QList<SW_PORT_VLAN_S> m_ports;
    QStringList m_vlanIds;
    QLabel *m_typeLabel = nullptr;
    QLabel *m_accessLabel = nullptr;
    QLabel *m_nativeLabel = nullptr;
    QLabel *m_permitLabel = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QComboBox *m_accessCombo = nullptr;
    QComboBox *m_nativeCombo = nullptr;
    MultiSelectComboBox *m_permitBox = nullptr;
};
