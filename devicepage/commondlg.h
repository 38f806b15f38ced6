// The one small dialog behind the client's short forms: editing an added switch, the export and import of
// the client's own configuration, adding switches, and a discovered device's password and network
// settings by layer-2 command. Each kind has its page and its OK handler.
#pragma once

#include "core/records.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace Ui {
class CommonDialog;
}

// Usage (the opener; the dialog deletes itself when it closes):
//
//     auto *dlg = new CCommonDlg(3, QString());
//     connect(dlg, &CCommonDlg::add_dev_sig, this, &CDeviceTable::reloadTable);
//     dlg->m_ipList = ips;                 // kind 3
//     dlg->setDeviceList(records);         // kind 3: the discovered record of each address, same order
//     dlg->initAddDevPage();               // kind 3 only: the page depends on the lists
//     dlg->exec();
//
// Kind 0 (the device table's network button, with m_devIp the row's address, then setEditDevInfo) edits
// an added switch's name, management address and DNS, sent with the login typed on the page.
// Kinds 1 and 2 (the main window opens them with an empty address) import and export localconf.ini as
// a password-protected zip; after an import, import_cfg_sig asks the opener to restart the client.
// Kinds: 3 and 4 add switches (4 is 3 under another number), 5 changes a discovered device's password,
// 6 its address, mask and gateway, 7 gives the devices of m_batchList consecutive addresses. A kind with
// no row in the kind table (commondlg.cpp) has no page: its dialog shows an empty frame and closes on OK.
// Kinds 5, 6 and 7 name each device by the MAC and the address its row showed (devMac and devIp, or the
// entries of m_batchList): a command goes to that MAC only while it is listed at that address, and a
// device gone from there is told by its MAC and address, nothing sent to it.
//
// OK first takes the red marks of the previous attempt off every field, then runs the kind's handler.
// A handler either refuses at once (a field marked, the dialog stays open with what was typed) or reads
// every field it needs and starts its switch or device work on the thread pool behind the busy overlay;
// when that work ends, the dialog closes on result 0 (always, for a kind that says so) and stays open
// otherwise.
class CCommonDlg : public QDialog
{
    Q_OBJECT
public:
    CCommonDlg(int kind, QString devIp, QString devMac = QString());
    ~CCommonDlg() override;

    // Kinds 3 and 4: builds the add page from m_ipList (0 or 1 address: one switch; more: a batch).
    void initAddDevPage();
    // The discovered records beside m_ipList, index by index.
    void setDeviceList(QList<DISCOVERED_DEVICE_S> list);
    // Kind 0: the added switch to edit (its name, address settings and DNS; the login is typed anew).
    void setEditDevInfo(ADDED_DEVICE_S dev);
    // Kind 5: the device the page changes, by its address (in the title) and MAC, and its serial number,
    // device time and dynamic factor.
    void setPasswdDevInfo(QString ip, QString mac, QString serial, QString deviceTime, QString dynamicFactor);

    // Whether kind has a page here; openers of a kind without one must not exist.
    static bool hasKind(int kind);

    int kind() const { return m_kind; }

    // Device addresses: written by the openers of kind 3.
    QList<QString> m_ipList;
    // A discovered device as its row showed it.
    struct RowDevice
    {
        QString mac;
        QString ip;
        bool operator==(const RowDevice &o) const { return mac == o.mac && ip == o.ip; }
    };
    // The devices of a batch (kind 7), in the order they get their addresses.
    QList<RowDevice> m_batchList;

Q_SIGNALS:
    // After an add: the name and address as typed (empty in the batch form), the user name, and an
    // empty password (no receiver needs it, and a password never travels further than it must).
    void add_dev_sig(QString dev_name, QString dev_ip, QString user_name, QString passwd);
    void modify_passwd_sig(QString old_passwd, QString new_passwd);
    void edit_network_sig(QString ipaddr, QString netmask, QString gateway, QString server_port);
    void import_cfg_sig();
    // After a batch of new addresses: the devices will announce themselves under them.
    void flush_dev_sig();

public Q_SLOTS:
    // The edit page's check boxes: DHCP greys the address, mask and gateway; static DNS enables its field.
    // Both read the box's state now, not the signal's argument.
    void onDhcpChkboxChanged();
    void onDnsChkboxChanged();
    // The browse action inside the path field of kind 1 (a zip to read) and kind 2 (a zip to write).
    // A cancelled file question disables the field and its action; a path chosen before stays.
    void onPathSelectClicked();
    void onExpPathSelectClicked();

private Q_SLOTS:
    void onCloseBtnClicked();
    void onCancleBtnClicked();
    void onOKBtnClicked();

private:
    // A row of the kind table: the page builder (none where the opener builds it) and the OK handler.
    struct KindEntry
    {
        int kind;
        void (CCommonDlg::*initPage)();
        int (CCommonDlg::*onOk)();
        bool closeAlways; // close after OK whatever the result
    };
    static const KindEntry *kindEntry(int kind);
    // Returned by a handler that started pool work: the dialog waits for finishOk().
    static constexpr int kPending = -1;

    void initView();
    // The close rule of OK, for a result known now or at the end of the pool work.
    void finishOk(int result);
    // Runs work (a pool thread: no widgets, no members) behind the busy overlay, then done(result)
    // on the GUI thread; the OK button stays dead meanwhile.
    void runWork(std::function<int()> work, std::function<void(int)> done);

    // Looks shared by the pages.
    void setInputStyle(QLineEdit *edit);
    void setGreyStyle(QLineEdit *edit);
    // The message in a tool tip at the field; red also marks the field.
    void showFieldError(QLineEdit *edit, const QString &message, bool red = true);
    void placeRow(int row, QWidget *left, QWidget *right);
    void fixedHeights(std::initializer_list<QWidget *> widgets, int height = 30);

    // Kind 0.
    void initEditDevPage();
    int editDevice();
    // The management fields as the page shows them, each whatever the boxes grey out.
    SW_NET_INFO_S editFields() const;
    // Shows net in the management fields and their boxes.
    void showManagement(const SW_NET_INFO_S &net);
    // The settings sent to the switch at ip where some came from the switch, not from the page.
    static QString sentSettingsText(const QString &ip, const SW_NET_INFO_S &sent);
    // The name the operator gave did not reach the switch at ip (kinds 0 and 3).
    static QString nameNotSetText(const QString &ip);
    // The switch's own settings, with the fields the operator changed, fail the page's checks.
    static QString mergeRefusedText(const SW_NET_INFO_S &current);
    // Kinds 1 and 2.
    void initImportCfgPage();
    void initExportCfgPage();
    void initConfigFilePage(bool import);
    void takeChosenPath(const QString &path);
    int importConfig();
    int exportConfig();
    // Kinds 3 and 4.
    int addDevice();
    // Kind 5.
    void initModifyPasswdPage();
    int modifyPasswd();
    // The text of a layer-2 command that did not go out to the device with mac at ip.
    static QString notSentText(int code, const QString &mac, const QString &ip);
    // Kinds 6 and 7.
    void initModifyNetworkPage();
    int modifyNetwork();
    void initBatchModifyPage();
    int batchModifyNetwork();

    Ui::CommonDialog *ui;
    int m_kind;
    bool m_busy = false;
    QLabel *m_label1, *m_label2, *m_label3, *m_label4, *m_label5, *m_label6, *m_label7;
    QLineEdit *m_edit1, *m_edit2, *m_edit3, *m_edit4, *m_edit5, *m_edit6, *m_edit7;
    QLabel *m_label8, *m_label9, *m_label10, *m_label11;
    QCheckBox *m_dhcpCheck;
    QCheckBox *m_dnsCheck;
    QLineEdit *m_dnsEdit;
    QGridLayout *m_gridLayout;
    QList<DISCOVERED_DEVICE_S> m_devList;
    QString m_devIp;
    // Kind 0: the name and management fields as the page opened; only what differs is sent.
    QString m_openedName;
    SW_NET_INFO_S m_openedNet;
    // m_openedNet holds the switch's settings as read, not ones the list never had from the switch.
    bool m_openedRead = false;
    QString m_devMac; // kinds 5 and 6
    // The browse action inside m_edit1 of kinds 1 and 2.
    QAction *m_pathAction = nullptr;
};
