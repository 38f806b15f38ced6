// The port page's settings dialog: speed, duplex, flow control and enable state for one port or for
// every checked port, in one request.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/portedits.h"
#include "swconfig/subconfdlg.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

class CPortConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // portNames: the chosen ports; portMap: the window's port map (name -> port). records: the chosen ports'
    // settings as the page read them, which the dialog shows (where a batch differs, "unchanged"). OK reads
    // the ports again and changes only the fields the operator changed.
    CPortConfDlg(QString ip, QList<QString> portNames, std::map<QString, PORT_INFO_S> portMap,
                 std::vector<SW_PORT_CONFIG_S> records = {});
    ~CPortConfDlg() override;

public slots:
    void onSetPort();

protected:
    void apply() override { onSetPort(); }
    void refusalComing() override;

private:
    void initView();

    QList<QString> m_portNames;
    std::map<QString, PORT_INFO_S> m_portMap;
    std::vector<SW_PORT_CONFIG_S> m_records;
    // What the boxes showed when the dialog opened: a box still there was not changed.
    int m_speedStart = 0;
    int m_duplexStart = 0;
    Qt::CheckState m_flowStart = Qt::Unchecked;
    Qt::CheckState m_enableStart = Qt::Checked;
    std::shared_ptr<PortEditOutcome> m_outcome;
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
