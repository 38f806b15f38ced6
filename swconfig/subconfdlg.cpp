// The frame every sub-dialog of the configuration window derives from.
#include "swconfig/subconfdlg.h"

#include "common/msgbox.h"
#include "devicemanage/devicemanage.h"
#include "ui_sysconfdialog.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>

CSubConfDlg::CSubConfDlg(QString ip, bool staysOnTop)
    : QDialog(nullptr)
    , ui(new Ui::SysconfDialog)
    , m_ip(std::move(ip))
{
    ui->setupUi(this);
    setWindowFlags(staysOnTop ? Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    applyLook(this, ui);
    connect(ui->close_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(ui->ok_btn, &QToolButton::clicked, this, [this] {
        if (!isRunning())
            apply();
    });

    // Taken before the content: a content step may already read the switch with it.
    ADDED_DEVICE_S dev;
    CDeviceManage::getInstance()->findAddedDevice(m_ip.toStdString(), &dev);
    m_authInfo = dev.auth;
}

CSubConfDlg::~CSubConfDlg()
{
    CDeviceManage::getInstance()->updateDeviceAuth(m_ip.toStdString(), m_authInfo);
    delete ui;
}

void CSubConfDlg::reject()
{
    // QDialog's close event ends in reject() too: one place keeps every way out shut.
    if (!isRunning())
        QDialog::reject();
}

void CSubConfDlg::applyLook(QDialog *dlg, Ui::SysconfDialog *ui)
{
    auto *shadow = new QGraphicsDropShadowEffect(dlg);
    shadow->setOffset(5, 5);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(20);
    ui->widget->setGraphicsEffect(shadow);
    ui->titleWidget->setStyleSheet("border-top-left-radius:4px;border-top-right-radius:4px;min-height:34px;"
                                   "max-height:34px;color:#FFFFFF;background-color: #4A8FF7;");
    ui->content_widget->setStyleSheet("background-color:#FFFFFF");
    ui->btn_widget->setStyleSheet("background-color:#FFFFFF");
    ui->ok_btn->setStyleSheet(
        "height:30px;width:80px;background: #4A8FF7;border-radius: 2px;color:#FFFFFF;font-weight:400");
    ui->cancle_btn->setStyleSheet("height:30px;width:80px;background: #FFFFFF;border: 1px solid #C2C7CA;"
                                  "border-radius: 2px;color:#000000 85%;font-weight:400");
    ui->close_btn->setFixedSize(34, 34);
    ui->close_btn->setIconSize(QSize(30, 30));
    ui->close_btn->setIcon(QIcon(":/res/images/close_dlg.png"));
    ui->close_btn->setStyleSheet("border-style:none; background:transparent;");
}

bool CSubConfDlg::portsOfNames(const QStringList &names, const std::map<QString, PORT_INFO_S> &portMap,
                               std::vector<PORT_INFO_S> *ports)
{
    std::vector<PORT_INFO_S> found;
    for (const QString &name : names) {
        const auto it = portMap.find(name);
        if (it == portMap.end()) {
            CMsgBox box(2, tr("提示"), tr("未找到端口: %1").arg(name));
            box.exec();
            return false;
        }
        found.push_back(it->second);
    }
    *ports = std::move(found);
    return true;
}

void CSubConfDlg::setDialogHeight(int height)
{
    setFixedHeight(qBound(240, height, 1200));
}
