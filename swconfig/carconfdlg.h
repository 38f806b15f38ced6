// The rate-limit page's dialog: ingress and egress limits of one port or of the checked ports.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/subconfdlg.h"

#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;

class CCarConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    CCarConfDlg(QString ip, QStringList portNames, std::map<QString, PORT_INFO_S> portMap);
    ~CCarConfDlg() override;

    // Shows one port's current limits: a direction with a limit checked with its rate, one without off.
    void setCarInfo(const SW_PORT_CAR_S &car);

public slots:
    void onSetCar();
    void onSetRxCarClick();
    void onSetTxCarClick();

protected:
    void apply() override { onSetCar(); }

private:
    void initView();
    // 1000 Mbps when every chosen port is a gigabit one (its name holds "GE"), else 100.
    int highestRate() const;
    // The checked direction's rate, or -1 after the box that refuses it.
    int checkedRate(QLineEdit *edit, int highest, const QString &refusal);
    static void setDirection(QCheckBox *check, QLineEdit *edit, bool on);

    QStringList m_portNames;
    std::map<QString, PORT_INFO_S> m_portMap;
    QLabel *m_rxSwitchLabel = nullptr;
    QLabel *m_rxRateLabel = nullptr;
    QLabel *m_rxRangeLabel = nullptr;
    QLabel *m_txSwitchLabel = nullptr;
    QLabel *m_txRateLabel = nullptr;
    QLabel *m_txRangeLabel = nullptr;
    QCheckBox *m_rxCheck = nullptr;
    QCheckBox *m_txCheck = nullptr;
    QLineEdit *m_rxEdit = nullptr;
    QLineEdit *m_txEdit = nullptr;
};
