// The port page's settings dialog: speed, duplex, flow control and enable state for one port or for
// every checked port, in one request.
#pragma once

#include "swconfig/subconfdlg.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;

class CPortConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // portNames: the chosen ports; portMap: the window's port map (name -> port), whose ids are sent.
    // bondFlags: the IsBond of each chosen name as the switch reported it, so that an aggregation entry
    // goes out as one (a name without an entry is a physical port).
    CPortConfDlg(QString ip, QList<QString> portNames, std::map<QString, PORT_INFO_S> portMap,
                 std::map<QString, int32_t> bondFlags = {});
    ~CPortConfDlg() override;

public slots:
    void onSetPort();

protected:
    void apply() override { onSetPort(); }

private:
    void initView();

    QList<QString> m_portNames;
    std::map<QString, PORT_INFO_S> m_portMap;
    std::map<QString, int32_t> m_bondFlags;
    QLabel *m_speedLbl = nullptr;
    QLabel *m_duplexLbl = nullptr;
    QLabel *m_flowLbl = nullptr;
    QLabel *m_enableLbl = nullptr;
    QComboBox *m_speedBox = nullptr;
    QComboBox *m_duplexBox = nullptr;
    QCheckBox *m_flowBox = nullptr;
    QCheckBox *m_enableBox = nullptr;
    // The values sent for each entry of the speed and duplex boxes, by index.
    const uint32_t m_speedCodes[4] = {0, 10, 100, 1000};
    const uint32_t m_duplexCodes[3] = {0, 1, 2};
};
