// One page of the configuration window: what the page table's loader and filler run.
#pragma once

#include "core/records.h"

#include <QObject>

#include <memory>
#include <string>

class CConfigDlg;
class QString;
namespace Ui {
class configDialog;
}

// What a page's loader gives back to the GUI thread: the result code (0 or the switch's code) and the
// page's data, owned by the result so the pool thread never writes a window or page member.
struct CONFIG_PAGE_LOAD_S {
    int code = 0;
    std::shared_ptr<const void> data;
};

// A page of CConfigDlg. The window makes one object per row of the page table (configpagetable.cpp), calls
// build() once from its constructor, runs load() on a pool thread behind the busy overlay when the page
// is chosen or reloaded, and fill() on the GUI thread with what load() returned.
//
// Pages with data derive from CConfigPageOf<Data> below; a page that reads nothing (the user page)
// derives from this class and leaves load() as it is.
class CConfigPage : public QObject
{
public:
    CConfigPage(CConfigDlg *dlg, int pageId);
    ~CConfigPage() override;

    int pageId() const { return m_pageId; }

    // Once, from the window's constructor: the page's table, header and connections.
    virtual void build() = 0;
    // True when the page reads the switch; a page without a loader switches without any request.
    virtual bool hasLoader() const { return false; }
    // Pool thread. Reads the switch at ip with the window's login record (a copy the window takes back
    // afterwards). Touches no widget and no member of the page or the window.
    virtual CONFIG_PAGE_LOAD_S load(const std::string &ip, SW_AUTH_INFO_S &auth) const;
    // GUI thread: shows what load() gave (data is null for a page without a loader).
    virtual void fill(const CONFIG_PAGE_LOAD_S &loaded) = 0;

protected:
    CConfigDlg *dlg() const { return m_dlg; }
    Ui::configDialog *form() const;
    // Loader and filler again, the result not examined (after a change or a sub-dialog).
    void reload();

private:
    CConfigDlg *m_dlg;
    int m_pageId;
};

// A page whose loader reads one Data record from the switch.
template <class Data>
class CConfigPageOf : public CConfigPage
{
public:
    using CConfigPage::CConfigPage;

protected:
    // Pool thread: fill out, return 0 or the code. Same rules as load().
    virtual int loadData(const std::string &ip, SW_AUTH_INFO_S &auth, Data &out) const = 0;
    // GUI thread.
    virtual void fillData(const Data &data) = 0;

private:
    bool hasLoader() const final { return true; }
    CONFIG_PAGE_LOAD_S load(const std::string &ip, SW_AUTH_INFO_S &auth) const final
    {
        auto data = std::make_shared<Data>();
        CONFIG_PAGE_LOAD_S loaded;
        loaded.code = loadData(ip, auth, *data);
        loaded.data = std::move(data);
        return loaded;
    }
    void fill(const CONFIG_PAGE_LOAD_S &loaded) final
    {
        static const Data none{};
        fillData(loaded.data ? *static_cast<const Data *>(loaded.data.get()) : none);
    }
};
