// The topology page: the one topology scene in a view with floating controls (search, toolbar, draw
// time, zoom column, legend); it owns the topology model and keeps drawing, model and file in step.
#pragma once

#include "topo/topomodel.h"
#include "topo/toposcene.h"

#include <QGraphicsView>
#include <QPoint>
#include <QString>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

class CTopoView : public QGraphicsView
{
    Q_OBJECT
public:
    CTopoView();
    ~CTopoView() override;

    void retranslateUi();
    // Each time the page is shown: the first time it draws the stored tree; an empty drawing asks
    // whether to draw. 0; 60001 when the stored file is invalid; -1 without a topology scene.
    int openTopoPage();
    // Builds the tree of the added switches (no root) and draws it; 0 drawn, -1 not.
    int drawTopo(CTopoScene *scene);

    CTopoModel &model() { return m_model; }
    QString rootMac() const { return m_rootMac; }
    QString drawTime() const { return m_drawTime; }
    // Keeps a strip `height` high at the foot of the view out of the drawing's area (a bar stands there);
    // 0 gives it back.
    void reserveFoot(int height);

signals:
    void flush_topo();
    void repaint_topo();
    void search_topo(QString dev_ip);

public slots:
    void onBtnPlus();
    void onBtnMinus();
    void onFlushTopo();
    void onExportTopo();
    void onSearchTopo();
    void onRepaintTopo();
    void onRepaintTopoWithRoot();
    void onLocateScene();
    void onFocusItem(QPoint pos);
    void onHideTopoItem(std::string item_name);
    void onSelectRoot(QString root_node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The top row grows with the draw time's text: the legend makes way for it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // The search field grows from its 200 px where the placeholder needs more.
    void fitSearchField();
    // The legend sized to its texts again and put back in its corner (it lies outside any layout).
    void fitLegend();
    void placeLegend();
    CTopoScene *topoScene();
    void zoomReset();
    void scrollToRoot();
    void finishDraw(int drawn);
    // Writes the model's file; a failure is logged and shown (the drawing is kept), once per drawing.
    void saveModel(CTopoScene::SaveOf what);
    // Takes a successful build: levels and the unknown-switch counter.
    void takeBuild(const CTopoModel &built);
    void showDrawTime();
    // The scene as a one-page PDF at path; false with the reason in *error, the old file then whole.
    bool writePdf(const QString &path, QString *error, int *errorCode);

    QPoint m_pressPos;
    QWidget *m_tipsWidget = nullptr;
    QLabel *m_offlineLbl = nullptr;
    QLabel *m_smoothLbl = nullptr;
    QLabel *m_offlineSwatch = nullptr;
    QLabel *m_onlineSwatch = nullptr;
    QLabel *m_timeLbl = nullptr;
    QWidget *m_zoomWidget = nullptr;
    QToolButton *m_plusBtn = nullptr;
    QToolButton *m_minusBtn = nullptr;
    QToolButton *m_locateBtn = nullptr;
    QWidget *m_buttonWidget = nullptr;
    QToolButton *m_exportBtn = nullptr;
    QToolButton *m_flushBtn = nullptr;
    QToolButton *m_repaintBtn = nullptr;
    QWidget *m_topWidget = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QAction *m_searchAction = nullptr;
    QMenu *m_menu = nullptr;
    CTopoModel m_model;
    QString m_rootMac;
    QString m_drawTime;
    bool m_opened = false;
    // A build or a state refresh waits for the switches: no second one starts meanwhile (it would end
    // first, and the older one would then be drawn and saved over it).
    bool m_working = false;
    QAction *m_noRootAction = nullptr;
    QAction *m_withRootAction = nullptr;
};
