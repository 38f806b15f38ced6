// The address-list add dialog.
#include "devicepage/deviceadddlg.h"

#include "ui_deviceadddlg.h"

#include "common/listsavetexts.h"
#include "common/msgbox.h"
#include "common/pagework.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"

#include <memory>
#include <vector>

CDeviceAddDlg::CDeviceAddDlg()
    : QDialog(nullptr)
    , ui(new Ui::Dialog)
{
    ui->setupUi(this);
    // A password is never shown as typed.
    ui->lineEdit_4->setEchoMode(QLineEdit::Password);
}

CDeviceAddDlg::~CDeviceAddDlg()
{
    delete ui;
}

QDialogButtonBox *CDeviceAddDlg::buttonBox() const
{
    return ui->buttonBox;
}

void CDeviceAddDlg::onOKClicked()
{
    // One typed name given to several switches would name them all alike: a name goes to a lone
    // address only, and an empty one leaves each switch its own host name.
    const std::string name = m_ipList.size() == 1 ? ui->lineEdit->text().toStdString() : std::string();
    std::vector<ADDED_DEVICE_S> devices;
    for (const QString &ip : m_ipList) {
        ADDED_DEVICE_S d;
        d.devName = name;
        d.auth.username = ui->lineEdit_3->text().toStdString();
        d.auth.password = md5Hex(ui->lineEdit_4->text().toStdString());
        d.dev.ip = ip.toStdString();
        devices.push_back(std::move(d));
    }
    auto failed = std::make_shared<QList<QString>>();
    auto tried = std::make_shared<size_t>(0);
    // The typed name's fate where the list could not be saved (a name goes to one switch only), and
    // the switches listed that the file does not hold yet.
    auto listSave = std::make_shared<CDeviceManage::ListSave>();
    auto unsaved = std::make_shared<QStringList>();
    // Adding logs in to every switch: a silent one would freeze the window for its time-outs.
    startPageWork(
        this, std::string(),
        [devices, failed, tried, listSave, unsaved]() mutable {
            for (ADDED_DEVICE_S &d : devices) {
                CDeviceManage::ListSave one;
                if (CDeviceManage::getInstance()->addDevice(d, &one) != RC_OK)
                    failed->append(QString::fromStdString(d.dev.ip));
                if (one.addedNotSaved)
                    unsaved->append(QString::fromStdString(d.dev.ip));
                if (one.notSent || one.changedNotSaved || one.addedNotSaved) {
                    listSave->notSent = listSave->notSent || one.notSent;
                    listSave->changedNotSaved = listSave->changedNotSaved || one.changedNotSaved;
                    listSave->pairNotSaved = listSave->pairNotSaved || one.pairNotSaved;
                    listSave->cause = one.cause;
                }
                ++*tried;
            }
        },
        // The switch whose add broke off and those after it were not added.
        [devices, failed, tried] {
            for (size_t i = *tried; i < devices.size(); ++i)
                failed->append(QString::fromStdString(devices[i].dev.ip));
        },
        [this, failed, listSave, unsaved] {
            QStringList told;
            if (!unsaved->isEmpty())
                told << addedNotSavedText(unsaved->join(QStringLiteral(", ")), listSave->cause);
            if (listSave->notSent)
                told << switchNotChangedText(listSave->cause);
            else if (listSave->changedNotSaved)
                told << changedNotSavedText(listSave->pairNotSaved ? StoredChange::Pair : StoredChange::Name,
                                            listSave->cause);
            if (!told.isEmpty()) {
                CMsgBox box(2, tr("警告"), told.join(QLatin1Char('\n')));
                box.exec();
            }
            emit dev_add_sig(*failed);
            close();
        });
}
