// The storm-control page's dialog: the shared rate and the ports of one or more kinds of traffic.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <QList>

#include <map>

class MultiSelectComboBox;
class QLabel;
class QLineEdit;

// Kinds of traffic, as the switch codes them.
enum STORM_TYPE_E { STORM_BROADCAST = 0, STORM_UNKNOWN_UNICAST = 1, STORM_UNKNOWN_MULTICAST = 2, STORM_TYPE_COUNT };

class CStormConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // types: the kinds to change (STORM_TYPE_E; none means all three). current: the switch's settings,
    // read right before the dialog opens, which the dialog shows. OK reads them again and sends the kinds
    // whose ports the operator changed, and with a changed rate every chosen kind that is on; what the
    // operator left goes out as the switch has it then.
    CStormConfDlg(QString ip, QList<int> types, SW_STORM_INFO_S current, std::map<QString, PORT_INFO_S> portMap);
    ~CStormConfDlg() override;

public slots:
    void onSetStorm();

protected:
    void apply() override { onSetStorm(); }

private:
    void initView();
    static const std::vector<SW_STORM_PORT_S> &portsOf(const SW_STORM_INFO_S &info, int type);

    QList<int> m_types;
    SW_STORM_INFO_S m_current;
    std::map<QString, PORT_INFO_S> m_portMap;
    bool m_chosen[STORM_TYPE_COUNT] = {false, false, false};
    QLabel *m_rateLabel = nullptr;
    QLineEdit *m_rateEdit = nullptr;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_portLabels[STORM_TYPE_COUNT] = {nullptr, nullptr, nullptr};
    MultiSelectComboBox *m_portBoxes[STORM_TYPE_COUNT] = {nullptr, nullptr, nullptr};
    // What the rate and the port lists showed when the dialog opened.
    QString m_rateStart;
    QStringList m_portsStart[STORM_TYPE_COUNT];
};
