// One page of the configuration window: its builder, loader and filler.
#pragma once

#include "core/records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class CConfigDlg;
class CTableHelper;
class QWidget;
namespace Ui {
class configDialog;
}

// What a page's loader gives back: the result code (0, or the first failing code) and the page's data,
// owned by the result, so nothing on the pool thread writes a page or window member.
struct CONFIG_PAGE_LOAD_S {
    int code = 0;
    std::shared_ptr<const void> data;
};

// A page's loader: runs on a pool thread with the switch's address and a copy of the window's login
// record (which it updates). A plain function: it holds nothing of the page, so a window closed while
// it runs leaves it nothing to touch.
using ConfigPageLoader = std::function<CONFIG_PAGE_LOAD_S(const std::string &ip, SW_AUTH_INFO_S &auth)>;

// A page of CConfigDlg, made from its row of the page table (configpagetable.cpp). The window calls
// build() once from its constructor; when the page is chosen (or reloaded) it runs loader() on the pool
// behind the busy overlay and then fill() on the GUI thread with what the loader gave.
//
// A page with data derives from CConfigPageOf<Data> (below); a page that reads nothing (the user page)
// derives from this class, keeps the empty loader() and ignores fill()'s argument.
class CConfigPage : public QObject
{
public:
    CConfigPage(CConfigDlg *dlg, int pageId);
    ~CConfigPage() override;

    int pageId() const { return m_pageId; }

    // Once, from the window's constructor: the page's table, header and connections.
    virtual void build() = 0;
    // Empty for a page that reads nothing: such a page switches without a request.
    virtual ConfigPageLoader loader() const { return ConfigPageLoader(); }
    // GUI thread: shows what the loader gave (data is null before the first load, or without a loader).
    virtual void fill(const CONFIG_PAGE_LOAD_S &loaded) = 0;

protected:
    CConfigDlg *dlg() const { return m_dlg; }
    Ui::configDialog *form() const;
    // Loader and then filler again: after a change, a sub-dialog or the page's refresh button. A failed
    // load keeps the rows of the last good one and, with reportFailure, shows the failure toast. One
    // operation shows one toast: after a set whose refusal was already shown (or a sub-dialog that
    // changed nothing) pass false. Nothing is read with credentials the device manager holds as refused:
    // the operator is told so and offered a new login (CConfigDlg::runSwitchWork).
    void reload(bool reportFailure = true);
    // After a sub-dialog, with what its exec() gave: read again, reporting a failure only after a
    // change it made; nothing when the switch refused the credentials (told already by the dialog).
    void reloadAfterDialog(int result);

    // A row's on/off switch (a radio button named objectName in column `column` of the helper's table)
    // whose click is sent at once: set(ip, auth, rowKey, on) runs through the window's page work. A refused
    // change (or one the gate kept back) turns the switch back, so the row keeps the switch's state, and
    // shows the failure toast, or the refusal's own text when the switch refused the credentials.
    // With reloadAfter the page is read again once the set has ended, for pages whose other figures
    // follow the switch (a port's power and the total).
    using RowSwitchSet = std::function<int(const std::string &ip, SW_AUTH_INFO_S &auth, const QString &key, bool on)>;
    QWidget *makeRowSwitch(CTableHelper *helper, int column, const QString &objectName, bool on, RowSwitchSet set,
                           bool reloadAfter = false);

private:
    CConfigDlg *m_dlg;
    int m_pageId;
};

// A page whose loader reads one Data record (a struct where a page reads several things).
//
//     int loadTimeInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_TIME_INFO_S &out)
//     {
//         return getSwitchTime(ip, auth, &out);                 // pool thread: no widgets, no members
//     }
//     class CTimePage : public CConfigPageOf<SW_TIME_INFO_S>
//     {
//     public:
//         explicit CTimePage(CConfigDlg *dlg) : CConfigPageOf(dlg, PAGE_TIME, &loadTimeInfo) {}
//         void build() override { ... }
//     protected:
//         void fillData(const SW_TIME_INFO_S &info) override { ... }   // GUI thread
//     };
template <class Data>
class CConfigPageOf : public CConfigPage
{
public:
    using LoadFunction = int (*)(const std::string &ip, SW_AUTH_INFO_S &auth, Data &out);

    CConfigPageOf(CConfigDlg *dlg, int pageId, LoadFunction load)
        : CConfigPage(dlg, pageId)
        , m_load(load)
    {
    }

protected:
    // GUI thread: the data of the last good load (a default Data before the first).
    virtual void fillData(const Data &data) = 0;

private:
    ConfigPageLoader loader() const final
    {
        const LoadFunction load = m_load;
        return [load](const std::string &ip, SW_AUTH_INFO_S &auth) {
            auto data = std::make_shared<Data>();
            CONFIG_PAGE_LOAD_S loaded;
            loaded.code = load(ip, auth, *data);
            loaded.data = std::move(data);
            return loaded;
        };
    }
    void fill(const CONFIG_PAGE_LOAD_S &loaded) final
    {
        static const Data none{};
        fillData(loaded.data ? *static_cast<const Data *>(loaded.data.get()) : none);
    }

    LoadFunction m_load;
};
