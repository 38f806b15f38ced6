// The PoE page's batch dialog: supply on or off for every checked port in one request.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <QList>

#include <optional>
#include <vector>

class CPoeConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // records: the chosen ports' PoE records as the page read them. The switch shows their shared supply;
    // where they differ it shows "unchanged" until the operator switches it (on, off, unchanged again).
    CPoeConfDlg(QString ip, QList<int> portIds, std::vector<SW_PORT_POE_INFO_S> records = {});
    ~CPoeConfDlg() override;

public slots:
    void onSetPoe();

protected:
    void apply() override { onSetPoe(); }

private:
    void initView();
    // Leaves the "unchanged" look for the switch's own once the operator has switched it, and takes it
    // again on the click after "off".
    void onSupplyClicked();

    QList<int> m_portIds;
    std::vector<SW_PORT_POE_INFO_S> m_records;
    // The chosen ports' shared supply, or none where they differ.
    std::optional<bool> m_shared;
    bool m_touched = false;
};
