// The topology drawing: a level map laid out as a tree of node items and links; connector clicks become
// collapse requests, node menu requests go on to the page and the main window.
#pragma once

#include "topo/toporecords.h"

#include <QGraphicsScene>
#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CTopoModel;
class TopoBaseItem;
class TopoNodeItem;
class QWidget;

class CTopoScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // The rectangle the scene never shrinks below; a bigger tree grows it.
    static const QRectF kBaseRect;

    // The name of a switch's port (by the switch's MAC and the port's id); empty when unknown.
    using PortNamer = std::function<std::string(const std::string &mac, int port)>;

    CTopoScene();
    ~CTopoScene() override;

    // Replaces the drawing by one of levels (a copy; the caller's map is never changed).
    void drawScene(TopoLevelMap levels);
    // Default: the device manager's port names.
    void setPortNamer(PortNamer namer) { m_portName = std::move(namer); }

    const TopoLevelMap &levelsCopy() const { return m_levels; }

    // What a save of the topology file keeps: a drawing just made (a draw, with or without a root), or a
    // change of the drawing shown (a collapse, the online states).
    enum class SaveOf { NewDrawing, SameDrawing };
    // After a save of the topology file: a failure is told in a bar over `over` (the drawing stays) that
    // stays until the operator closes it or a save of that file succeeds. Each drawing's first failure is
    // told, whatever became of an earlier drawing's bar; a later failure of the same drawing adds nothing
    // (its bar is up, or the operator closed it) until a save succeeds. Always logged.
    static void reportSave(QWidget *over, const CTopoModel &model, bool saved, const QString &error, SaveOf what);
    // While the bar of reportSave is up over `view`, a drawing cut by the foot of the drawing's area is
    // scrolled up, as far as the row of controls at the view's top allows. A view that moves its drawing
    // calls it after.
    static void keepClearOfBar(QGraphicsView *view);
    // Closes the bar of reportSave over `over`, if one is up: a view does it before it goes, since the bar
    // gives the view's strip back when it closes.
    static void closeBar(QWidget *over);
    // The node items, in descending stacking order.
    QList<TopoNodeItem *> nodeItems() const;

signals:
    void topoItemSelected(TopoBaseItem *item);
    void hideSubNode(std::string item_name);
    void sig_select_root(QString item_name);
    void focus_item(QPoint pos);
    void open_devinfo_dlg(QString node_ip);
    void open_remote_cfg(QString node_ip);

public slots:
    void onSearchTopo(QString dev_ip);
    void onSelectRoot(QString root_node);
    void onHideNodes(std::string item_name);
    void onOpenDevStatus(QString root_node);
    void onOpenRemoteConfig(QString node_ip);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    TopoNodeItem *addNode(const TOPO_NODE_S &node, bool isRoot, int x, int y);

    TopoLevelMap m_levels;
    std::map<int, int> m_nextFreeX;
    PortNamer m_portName;
};
