// The PoE page's batch dialog: supply on or off for every checked port in one request.
#pragma once

#include "swconfig/subconfdlg.h"

#include <QList>

class CPoeConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    CPoeConfDlg(QString ip, QList<int> portIds);
    ~CPoeConfDlg() override;

public slots:
    void onSetPoe();

protected:
    void apply() override { onSetPoe(); }

private:
    void initView();

    QList<int> m_portIds;
};
