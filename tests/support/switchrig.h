// For window tests in their own network namespace: a temporary installation root and fake switches on
// 127.0.0.N:80 that the device manager manages.
#pragma once

#include "core/localconfig.h"
#include "core/records.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "fakeswitch.h"

#include <QDir>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Usage (initTestCase):
//     QVERIFY(m_rig.setUp());
//     FakeSwitch &sw = m_rig.startSwitch(5, [](FakeSwitchState &s) { s.hostName = "core-5"; });
//     QCOMPARE(m_rig.manage(5), 0);            // CDeviceManage::addDevice with admin/admin
// The destructor shuts the device manager's threads down and stops the switches.
class SwitchRig
{
public:
    SwitchRig() = default;
    ~SwitchRig()
    {
        CDeviceManage::getInstance()->shutdown();
        for (auto &entry : m_switches)
            entry.second->stop();
    }
    SwitchRig(const SwitchRig &) = delete;
    SwitchRig &operator=(const SwitchRig &) = delete;

    // The installation root (localconf.ini and lang.ini go there) and libcurl's global state.
    bool setUp()
    {
        if (!m_root.isValid() || !QDir(m_root.path()).mkpath(QStringLiteral("app")))
            return false;
        CLocalConfig::setProgramDir(m_root.filePath(QStringLiteral("app")));
        CLocalConfig::getInstance();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }
    QString root() const { return m_root.path(); }

    static std::string ip(int n) { return "127.0.0." + std::to_string(n); }
    static std::string mac(int n)
    {
        char text[18];
        std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n & 0xff);
        return text;
    }

    // A fake switch at 127.0.0.n:80 answering to admin/admin, with its own address, MAC and host name
    // ("sw-n"), then whatever `edit` changes. Started before it returns; a failed start is fatal to the
    // test (it needs its own network namespace).
    FakeSwitch &startSwitch(int n, const std::function<void(FakeSwitchState &)> &edit = {})
    {
        auto sw = std::make_unique<FakeSwitch>();
        sw->editState([&](FakeSwitchState &s) {
            s.ip = ip(n);
            s.mac = mac(n);
            s.hostName = "sw-" + std::to_string(n);
            if (edit)
                edit(s);
        });
        sw->setPassword("admin");
        if (!sw->start(ip(n), 80))
            qFatal("cannot listen on %s:80 (the test needs its own network namespace)", ip(n).c_str());
        FakeSwitch &ref = *sw;
        m_switches[n] = std::move(sw);
        return ref;
    }
    FakeSwitch &fake(int n) { return *m_switches.at(n); }

    // Adds 127.0.0.n to the managed list as the operator would; the device manager's result code.
    static int manage(int n, const std::string &name = std::string(), const std::string &password = "admin")
    {
        ADDED_DEVICE_S device;
        device.devName = name.empty() ? "sw-" + std::to_string(n) : name;
        device.dev.ip = ip(n);
        device.auth.username = "admin";
        device.auth.password = md5Hex(password);
        return CDeviceManage::getInstance()->addDevice(device);
    }

private:
    QTemporaryDir m_root;
    std::map<int, std::unique_ptr<FakeSwitch>> m_switches;
};
