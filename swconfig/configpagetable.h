// The pages of the configuration window: their ids and the one table that says how each is made.
#pragma once

#include <memory>
#include <vector>

class CConfigDlg;
class CConfigPage;

// Page id = index of the page in the form's stack.
enum CONFIG_PAGE_E {
    PAGE_USER = 0,
    PAGE_TIME,
    PAGE_MAINTAIN,
    PAGE_SAFE,
    PAGE_NB,
    PAGE_ONVIF,
    PAGE_FLOW,
    PAGE_STP,
    PAGE_PORTCONF,
    PAGE_MIRROR,
    PAGE_MAC,
    PAGE_VLAN,
    PAGE_PORTVLAN,
    PAGE_TRUNK,
    PAGE_CAR,
    PAGE_STORM,
    PAGE_POE,
    PAGE_COUNT
};

// One row: the page's id, its caption in the navigation tree (translated in context "CConfigDlg") and
// the function that makes the page object (whose build/load/fill are the page's builder, loader and
// filler). A page without a row is absent from the tree.
struct CONFIG_PAGE_ROW_S {
    int id;
    const char *caption;
    std::unique_ptr<CConfigPage> (*make)(CConfigDlg *dlg);
};

// The rows in page-id order.
const std::vector<CONFIG_PAGE_ROW_S> &configPageTable();
