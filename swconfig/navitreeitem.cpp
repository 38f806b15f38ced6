// An entry of the configuration window's navigation tree.
#include "swconfig/navitreeitem.h"

// QTreeWidgetItem(parent) adds the item as a top-level entry of the tree; column 0 shows the
// caption left-aligned and vertically centred.
CNaviTreeItem::CNaviTreeItem(QTreeWidget *parent, const QString &caption, int pageId)
    : QTreeWidgetItem(parent)
    , m_pageId(pageId)
    , m_caption(caption)
{
    setText(0, caption);
    setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
}

// The same as above, but the item is added as a child of the given entry.
CNaviTreeItem::CNaviTreeItem(QTreeWidgetItem *parent, const QString &caption, int pageId)
    : QTreeWidgetItem(parent)
    , m_pageId(pageId)
    , m_caption(caption)
{
    setText(0, caption);
    setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
}

CNaviTreeItem::~CNaviTreeItem() = default;
