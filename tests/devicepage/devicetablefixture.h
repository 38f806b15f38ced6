// What the device table's tests share: a temporary installation root, fake switches on 127.0.0.N:80 (the
// test's own network namespace), and readers of the page's rows.
#pragma once

#include "core/localconfig.h"
#include "core/utils.h"
#include "devicepage/devicetable.h"
#include "fakeswitch.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <string>

// res/resources.cpp: keeps the pictures of the static resource library in the program.
void zarnInitResources();

namespace devtable {

constexpr int kStateColumn = 6;
constexpr int kOperationsColumn = 7;

inline std::string ipOf(int n)
{
    return "127.0.0." + std::to_string(10 + n);
}
inline std::string macOf(int n)
{
    return "02:00:00:00:00:1" + std::to_string(n);
}

// An installation root in a temporary folder, with the program folder the configuration is read from.
// Make it before anything asks CLocalConfig for its instance.
class InstallRoot
{
public:
    InstallRoot()
    {
        if (m_dir.isValid()) {
            QDir().mkpath(programDir());
            CLocalConfig::setProgramDir(programDir());
        }
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString programDir() const { return m_dir.path() + "/1.0.0.1"; }
    QString confPath() const { return m_dir.path() + "/localconf.ini"; }

private:
    QTemporaryDir m_dir;
};

// A fake switch as the device manager finds it: its own MAC, host name, serial and model, password "admin".
inline void resetFake(FakeSwitch &f, int n)
{
    f.clearScripts();
    f.setMarkedTexts(false);
    f.editState([n](FakeSwitchState &s) {
        s = FakeSwitchState();
        s.mac = macOf(n);
        s.ip = ipOf(n);
        s.hostName = "sw-" + std::to_string(n);
        s.systemSn = "SN" + std::to_string(7000 + n);
        s.productModel = "ZS-1008G";
        s.netMask = "255.255.255.0";
    });
    f.setPassword("admin");
    f.logoutAll();
    f.unlockAll();
    f.clearRequests();
}

// What the operator types to add switch n.
inline ADDED_DEVICE_S addRequest(int n, const std::string &name)
{
    ADDED_DEVICE_S d;
    d.devName = name;
    d.auth.username = "admin";
    d.auth.password = md5Hex("admin");
    d.dev.ip = ipOf(n);
    return d;
}

inline QLabel *stateLabel(CDeviceTable &page, int row)
{
    QWidget *cell = page.table()->cellWidget(row, kStateColumn);
    return cell ? cell->findChild<QLabel *>("online_lbl") : nullptr;
}
inline QToolButton *rowButton(CDeviceTable &page, int row, const char *name)
{
    QWidget *cell = page.table()->cellWidget(row, kOperationsColumn);
    return cell ? cell->findChild<QToolButton *>(name) : nullptr;
}
inline QCheckBox *checkBox(CDeviceTable &page, int row)
{
    QWidget *cell = page.table()->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox *>("checkSelect") : nullptr;
}
inline QString cellText(CDeviceTable &page, int row, int column)
{
    QTableWidgetItem *item = page.table()->item(row, column);
    return item ? item->text() : QString();
}

} // namespace devtable
