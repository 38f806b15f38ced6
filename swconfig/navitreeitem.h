// An entry of the configuration window's navigation tree: a group or a page.
#pragma once

#include <QString>
#include <QTreeWidgetItem>

class CNaviTreeItem : public QTreeWidgetItem
{
public:
    // A group entry (page id 0) under the tree.
    CNaviTreeItem(QTreeWidget *parent, const QString &caption, int pageId);
    // A page entry under its group.
    CNaviTreeItem(QTreeWidgetItem *parent, const QString &caption, int pageId);
    ~CNaviTreeItem() override;

    int m_pageId;
    QString m_caption;
};
