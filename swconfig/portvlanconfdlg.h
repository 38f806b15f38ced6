// The port VLAN page's dialog: access or trunk, native and permitted VLANs for one or several ports.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/portedits.h"
#include "swconfig/subconfdlg.h"

#include <QList>
#include <QStringList>

#include <memory>

class MultiSelectComboBox;
class QComboBox;
class QLabel;

class CPortVlanConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // ports: the chosen ports as the page read them, which the dialog shows (a batch: the type and VLANs the
    // ports share, else "unchanged"). vlanIds: the switch's VLANs, read by the opener just before (the
    // dialog does not open without them). OK reads the ports again and changes only what the operator
    // changed.
    CPortVlanConfDlg(QString ip, QList<SW_PORT_VLAN_S> ports, QStringList vlanIds);
    ~CPortVlanConfDlg() override;

public slots:
    void onSetPortVlan();
    void onSetPortVlanType(int index);

protected:
    void apply() override { onSetPortVlan(); }
    void refusalComing() override;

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
    // What the boxes showed when the dialog opened: a box still there was not changed.
    int m_typeStart = 0;
    int m_accessStart = 0;
    int m_nativeStart = 0;
    QStringList m_permitStart;
    bool m_permitShared = true;
    std::shared_ptr<PortEditOutcome> m_outcome;
};
