// A configuration window over a fake switch managed by the device manager: the switch listens on
// 127.0.0.11:80 in the test's own network namespace and is added to the manager's list, as the operator
// would, before each case. Page tests open the window the way the device table does and drive it with
// QTest input; message boxes are answered by a MsgBoxAnswerer.
#pragma once

#include "support/artifact.h"
#include "fakeswitch.h"
#include "support/msgboxanswerer.h"

#include "common/waiting.h"
#include "core/localconfig.h"
#include "core/utils.h"
#include "devicemanage/devicemanage.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/navitreeitem.h"
#include "ui_configdialog.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <boost/json.hpp>
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>

void zarnInitResources();

// Counts the failure toasts shown while it lives (a toast deletes itself after a second and a half,
// so looking for one afterwards can miss it or find an older one).
class ToastCounter : public QObject
{
public:
    ToastCounter() { qApp->installEventFilter(this); }
    ~ToastCounter() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("failureToast"))
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// Answers every sub-dialog of type Dialog that opens while it lives with its Cancel button, and
// remembers that one opened (where a test expects none, a dialog that opens anyway must not hang it).
template <class Dialog>
class SubDialogCanceller
{
public:
    SubDialogCanceller()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *sub = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!sub)
                return;
            m_opened = true;
            if (auto *cancel = sub->template findChild<QToolButton *>("cancle_btn"))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        m_poll.start();
    }
    bool opened() const { return m_opened; }

private:
    QTimer m_poll;
    bool m_opened = false;
};

class ConfigDlgFixture
{
public:
    const std::string ip = "127.0.0.11";
    const std::string mac = "02:00:00:00:00:11";

    // Once per test program.
    bool start(QString *why)
    {
        zarnInitResources();
        if (!m_tmp.isValid()) {
            *why = "no temporary folder";
            return false;
        }
        const QString program = m_tmp.path() + "/1.0.0.1";
        QDir().mkpath(program);
        CLocalConfig::setProgramDir(program);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        if (!fake.start(ip, 80)) {
            *why = "cannot listen on 127.0.0.11:80 (needs a network namespace)";
            return false;
        }
        manager = CDeviceManage::getInstance();
        return CLocalConfig::getInstance() != nullptr;
    }

    // Per case: a fresh switch, listed and logged in with the password "admin".
    bool reset()
    {
        fake.clearScripts();
        fake.editState([this](FakeSwitchState &s) {
            s = FakeSwitchState();
            s.mac = mac;
            s.ip = ip;
            s.hostName = "sw-config";
        });
        fake.setMarkedTexts(false);
        fake.setPassword("admin");
        fake.logoutAll();
        fake.unlockAll();
        manager->deleteDevice(ip);
        ADDED_DEVICE_S d;
        d.devName = "sw-config";
        d.auth.username = "admin";
        d.auth.password = md5Hex("admin");
        d.dev.ip = ip;
        const int rc = manager->addDevice(d);
        fake.clearRequests();
        return rc == 0 && listed().auth.loginState == 1;
    }

    // The switch in marked mode (fakemark.h) with something on every page that shows its texts:
    // neighbours, cameras, MAC entries, a mirror group, an aggregation group, storm control.
    void markTexts()
    {
        fake.setMarkedTexts(true);
        fake.editState([](FakeSwitchState &s) {
            s.neighbours = {{"127.0.0.7", "02:00:00:00:00:07", "SN7", "ZS-2024", "edge-7", 2}};
            s.onvifDevices = {{"02:00:00:00:01:01", "cam-1", "127.0.1.1", "255.0.0.0", "127.0.0.254", "Maker",
                               "IPC-300", "DS-1", "5.1", 1, 80, 8000, 1, "2026-12-14 06:00:00"}};
            s.macTable = {{"02:00:00:00:00:aa", 1, true}, {"02:00:00:00:00:bb", 2, false}};
            s.mirrorSrc = {1};
            s.mirrorObserve = {2};
            s.trunks = {{1, {3, 4}}};
            s.stormRate = 20;
            s.stormBc = {1};
            s.ports[1].vlanType = 2;
            s.ports[1].permitVlan = {1};
            s.ports[0].rxCar = 100;
        });
    }

    ADDED_DEVICE_S listed()
    {
        ADDED_DEVICE_S out;
        out.auth.loginState = -1;
        manager->findAddedDevice(ip, &out);
        return out;
    }

    // Opens the window as the device table's button does and waits for the port map.
    CConfigDlg *open()
    {
        CConfigDlg *dlg = CConfigDlg::openConfigDlg(QString::fromStdString(ip), nullptr);
        if (!waitIdle())
            return nullptr;
        return dlg;
    }

    // Opens the window and then the page, as the operator would; null when the page did not open.
    CConfigDlg *openPage(int page)
    {
        CConfigDlg *dlg = open();
        if (!dlg)
            return nullptr;
        click(dlg, treeItem(dlg, page));
        return dlg->form()->stackedWidget->currentIndex() == page ? dlg : nullptr;
    }

    static CNaviTreeItem *treeItem(CConfigDlg *dlg, int page)
    {
        QTreeWidget *tree = dlg->form()->treeWidget;
        for (int g = 0; g < tree->topLevelItemCount(); ++g) {
            QTreeWidgetItem *group = tree->topLevelItem(g);
            for (int c = 0; c < group->childCount(); ++c) {
                auto *item = static_cast<CNaviTreeItem *>(group->child(c));
                if (item->m_pageId == page)
                    return item;
            }
        }
        return nullptr;
    }

    // Until no busy overlay shows: the requests a click started (and those their ends started) are done.
    static bool waitIdle()
    {
        return QTest::qWaitFor(
            [] {
                for (QWidget *w : QApplication::allWidgets()) {
                    if (qobject_cast<CWaiting *>(w) && w->isVisible())
                        return false;
                }
                return true;
            },
            15000);
    }

    // A click on a tree entry, as the operator makes it, and the page load it starts.
    static void click(CConfigDlg *dlg, QTreeWidgetItem *item)
    {
        QTreeWidget *tree = dlg->form()->treeWidget;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QVERIFY(waitIdle());
    }

    // Clicks `button`, which runs a sub-dialog with exec(); `inDialog` runs inside that exec with the
    // dialog, and whatever it leaves open is cancelled. Then waits until the work it started is done.
    template <class Dialog>
    static void inSubDialog(QAbstractButton *button, const std::function<void(Dialog *)> &inDialog)
    {
        QVERIFY(button);
        bool ran = false;
        // The dialog may open only after a read the click starts: look for it until it is there.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *sub = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!sub || ran)
                return;
            ran = true;
            poll.stop();
            inDialog(sub);
            if (QApplication::activeModalWidget() == sub)
                QTest::mouseClick(sub->template findChild<QToolButton *>("cancle_btn"), Qt::LeftButton);
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return ran; }, 15000));
        QVERIFY(waitIdle());
    }

    // Windows a case left open (its overlays are top-level widgets too, deleted with them).
    static void deleteWindows()
    {
        QList<QPointer<CConfigDlg>> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<CConfigDlg *>(w))
                open << dlg;
        }
        for (const QPointer<CConfigDlg> &dlg : open)
            delete dlg.data();
    }

    // A click where the operator clicks a radio button or check box: its indicator.
    static void clickIndicator(QAbstractButton *button)
    {
        QVERIFY(button);
        QStyleOptionButton option;
        option.initFrom(button);
        const QStyle::SubElement element = qobject_cast<QRadioButton *>(button) ? QStyle::SE_RadioButtonIndicator
                                                                                 : QStyle::SE_CheckBoxIndicator;
        const QRect indicator = button->style()->subElementRect(element, &option, button);
        QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
    }

    // A request's JSON body in one normal written form, for comparing with an expected text.
    static std::string bodyOf(const FakeRequest &r) { return boost::json::serialize(boost::json::parse(r.body)); }

    // A failure toast is on the screen.
    static bool toastShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "failureToast" && w->isVisible())
                return true;
        }
        return false;
    }

    static void saveScreenshot(QWidget *w, const QString &name)
    {
        QVERIFY(saveArtifact(w, name));
    }

    FakeSwitch fake;
    std::shared_ptr<CDeviceManage> manager;

private:
    QTemporaryDir m_tmp;
};
