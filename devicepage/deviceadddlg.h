// A small dialog that adds the switches of an address list with one user name and password, and
// reports the addresses whose add failed. The online device dialog keeps one, hidden.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class Dialog;
}

// Usage: fill m_ipList, show it; OK hides it, adds every address in order behind the busy overlay,
// then emits dev_add_sig with the addresses the device manager did not take (already listed) and
// closes. The name typed in the first field goes to the switch of a one-address list; with more
// addresses, or when it is empty, each switch keeps its own host name.
class CDeviceAddDlg : public QDialog
{
    Q_OBJECT
public:
    CDeviceAddDlg();
    ~CDeviceAddDlg() override;

    QList<QString> m_ipList;

    // The form's OK and Cancel box; its accepted signal also reaches onOKClicked where the owner
    // connects it.
    class QDialogButtonBox *buttonBox() const;

Q_SIGNALS:
    void dev_add_sig(QList<QString> list);

public Q_SLOTS:
    void onOKClicked();

private:
    Ui::Dialog *ui;
};
