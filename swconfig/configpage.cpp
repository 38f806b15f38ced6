// One page of the configuration window.
#include "swconfig/configpage.h"

#include "swconfig/configdlg.h"

CConfigPage::CConfigPage(CConfigDlg *dlg, int pageId)
    : QObject(dlg)
    , m_dlg(dlg)
    , m_pageId(pageId)
{
}

CConfigPage::~CConfigPage() = default;

Ui::configDialog *CConfigPage::form() const
{
    return m_dlg->form();
}

void CConfigPage::reload()
{
    m_dlg->reloadPage(m_pageId);
}
