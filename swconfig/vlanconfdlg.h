// The VLAN page's add dialog: turns the switch's VLAN mode on, then creates the VLAN.
#pragma once

#include "swconfig/subconfdlg.h"

class QLabel;
class QLineEdit;

class CVlanConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    explicit CVlanConfDlg(QString ip);
    ~CVlanConfDlg() override;

public slots:
    void onSetVlan();

protected:
    void apply() override { onSetVlan(); }

private:
    void initView();

    QLabel *m_idLabel = nullptr;
    QLineEdit *m_idEdit = nullptr;
    QLabel *m_rangeLabel = nullptr;
};
