// The information window of one managed switch: basic facts, CPU and memory use, the front panel and
// the devices seen behind its ports, read once when it opens.
#pragma once

#include "core/records.h"
#include "devicemanage/deviceconfig.h"
#include "devicepage/devfacewidget.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <vector>

class QPaintEvent;
class QTimer;
class CTableHelper;

namespace Ui {
class InfoDialog;
}

struct PORT_PEER_S
{
    int portId = 0;
    QString peerType;
    QString peerIp;
    QString peerName;
};

// Everything the window shows, as one load reads it.
struct DEVINFO_DATA_S
{
    SW_SYSTEM_INFO_S sysInfo;
    int cpuUsage = 0;
    int memUsage = 0;
    QList<FACE_PORT_S> facePorts;
    std::vector<PORT_PEER_S> portPeers;
};

// The load, for a pool thread: every read is made whatever the one before returned, and a failed read
// leaves its part empty. Returns 0 (the window reports nothing).
int loadDevinfo(const std::string &ip, SW_AUTH_INFO_S &auth, DEVINFO_DATA_S &data);

class CDevinfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDevinfoDlg(QString dev_ip);
    // Hands the login record back to the device manager.
    ~CDevinfoDlg() override;

    // Started by the opener (0 ms) once the window is shown: the load runs once.
    QTimer *m_loadTimer;

public slots:
    void on_closebtn_click();
    void onTimerLoadData();

protected:
    // The body is painted white here: the window is translucent (for its frameless edge), and a
    // translucent window that paints nothing shows its texts over whatever lies behind it.
    void paintEvent(QPaintEvent *event) override;

private:
    void updateView();

    Ui::InfoDialog *ui;
    QString m_devIp;
    SW_AUTH_INFO_S m_auth;
    SW_AUTH_INFO_S m_openedAuth;   // the manager's record as the window last took it
    SW_SYSTEM_INFO_S m_sysInfo;
    int m_cpuUsage = 0;
    int m_memUsage = 0;
    QList<FACE_PORT_S> m_facePorts;
    std::vector<PORT_PEER_S> m_portPeers;
    CDevFaceWidget *m_faceWidget = nullptr;
    CTableHelper *m_portTable = nullptr;
};
