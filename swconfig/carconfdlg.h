// The rate-limit page's dialog: ingress and egress limits of one port or of the checked ports.
#pragma once

#include "devicemanage/deviceconfig.h"
#include "swconfig/portedits.h"
#include "swconfig/subconfdlg.h"

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

class CCarConfDlg : public CSubConfDlg
{
    Q_OBJECT
public:
    // records: the chosen ports' limits as the page read them, which the dialog shows: a direction the
    // ports share checked with its rate or off, one where they differ partly checked ("unchanged"). OK
    // reads the limits again and changes only the directions the operator changed.
    CCarConfDlg(QString ip, QStringList portNames, std::map<QString, PORT_INFO_S> portMap,
                std::vector<SW_PORT_CAR_S> records = {});
    ~CCarConfDlg() override;

    // Shows one port's current limits (as if opened with that record alone).
    void setCarInfo(const SW_PORT_CAR_S &car);

public slots:
    void onSetCar();
    void onSetRxCarClick();
    void onSetTxCarClick();

protected:
    void apply() override { onSetCar(); }
    void refusalComing() override;

private:
    void initView();
    // 1000 Mbps when every chosen port is a gigabit one (its name holds "GE"), else 100.
    int highestRate() const;
    // The checked direction's rate, or -1 after the box that refuses it.
    int checkedRate(QLineEdit *edit, int highest, const QString &refusal);
    // Shows the records' shared limits and remembers them as the state the operator starts from.
    void preset();
    // The edit follows its box: usable when checked, "unchanged" when partly checked.
    static void followCheck(QCheckBox *check, QLineEdit *edit);
    // The limit chosen for a direction (0: none), nothing where it shows what it showed at first, or -1
    // after the box that refuses the rate.
    std::optional<int> chosenLimit(QCheckBox *check, QLineEdit *edit, Qt::CheckState startState,
                                   const QString &startText, int highest, const QString &refusal, bool *refused);

    QStringList m_portNames;
    std::map<QString, PORT_INFO_S> m_portMap;
    std::vector<SW_PORT_CAR_S> m_records;
    Qt::CheckState m_rxStart = Qt::Unchecked;
    Qt::CheckState m_txStart = Qt::Unchecked;
    QString m_rxStartText;
    QString m_txStartText;
    std::shared_ptr<PortEditOutcome> m_outcome;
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
