#include "topo/topoview.h"

#include "common/filedialog.h"
#include "common/msgbox.h"
#include "core/clientfiles.h"
#include "core/filewrite.h"
#include "core/logger_iface.h"
#include "core/writecause.h"
#include "topo/toponodeitem.h"
#include "topo/toposcene.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

QPixmap swatch(const QColor &colour)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(colour);
    return pixmap;
}

QToolButton *zoomButton(QWidget *parent, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setStyleSheet(QStringLiteral("border: 0px; color: rgba(0, 0, 0, 0.35);background: #FFFFFF; "));
    return button;
}

// The width at which `edit` shows `text` whole. Qt keeps the style's frame and padding, 2 px on either
// side of the text and, for each shown action or clear button, its width and a quarter of its icon.
int widthShowing(const QLineEdit *edit, const QString &text)
{
    edit->ensurePolished();
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins());
    int around = edit->width() - contents.width() + 4;
    for (const QWidget *side : edit->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (side->inherits("QLineEditIconButton") && side->isVisibleTo(edit))
            around += side->width() + (side->width() - 6) / 4;
    return QFontMetrics(edit->font()).horizontalAdvance(text) + around;
}

QToolButton *toolButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

CTopoView::CTopoView()
{
    buildControls();
}

CTopoView::~CTopoView()
{
    // Its own children go once the view's scroll area is gone: the bar gives its strip back first.
    CTopoScene::closeBar(this);
}

void CTopoView::buildControls()
{
    // Small enough for a 1024x600 screen with the alarm dock below: the zoom buttons and the scroll
    // bars stay inside the page rather than under the dock.
    setMinimumSize(400, 240);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    m_zoomWidget = new QWidget(this);
    m_zoomWidget->setFixedSize(50, 120);
    auto *zoomLayout = new QVBoxLayout(m_zoomWidget);
    m_locateBtn = zoomButton(m_zoomWidget, ":/res/images/locate.png");
    m_plusBtn = zoomButton(m_zoomWidget, ":/res/images/add.png");
    m_minusBtn = zoomButton(m_zoomWidget, ":/res/images/minus.png");
    m_locateBtn->setObjectName(QStringLiteral("locate_btn"));
    m_plusBtn->setObjectName(QStringLiteral("zoomin_btn"));
    m_minusBtn->setObjectName(QStringLiteral("zoomout_btn"));
    zoomLayout->addWidget(m_locateBtn);
    zoomLayout->addWidget(m_plusBtn);
    zoomLayout->addWidget(m_minusBtn);

    m_buttonWidget = new QWidget(this);
    m_buttonWidget->setObjectName(QStringLiteral("button_widget"));
    m_buttonWidget->setFixedSize(350, 30);
    auto *buttonLayout = new QHBoxLayout(m_buttonWidget);
    buttonLayout->setContentsMargins(6, 0, 6, 0);
    m_flushBtn = toolButton(m_buttonWidget, "topo_flush_btn", ":/res/images/flush.png");
    m_repaintBtn = toolButton(m_buttonWidget, "repaint_btn", ":/res/images/edit.png");
    m_exportBtn = toolButton(m_buttonWidget, "topo_export_btn", ":/res/images/export.png");
    buttonLayout->addWidget(m_flushBtn);
    buttonLayout->addWidget(m_repaintBtn);
    buttonLayout->addWidget(m_exportBtn);

    // The menu belongs to the view, so it goes with the page.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("topo_menu"));
    m_noRootAction = new QAction(m_menu);
    m_withRootAction = new QAction(m_menu);
    m_menu->addAction(m_noRootAction);
    m_menu->addAction(m_withRootAction);
    m_repaintBtn->setMenu(m_menu);
    m_repaintBtn->setPopupMode(QToolButton::InstantPopup);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("topo_lineedit"));
    m_searchEdit->setFixedSize(200, 30);
    m_searchEdit->setMaxLength(32);
    m_searchEdit->setClearButtonEnabled(true);
    m_searchAction = m_searchEdit->addAction(QIcon(QStringLiteral(":/res/images/search.png")),
                                             QLineEdit::TrailingPosition);
    m_searchAction->setObjectName(QStringLiteral("topo_search_action"));

    m_timeLbl = new QLabel(this);
    m_timeLbl->setObjectName(QStringLiteral("topo_time_lbl"));
    // 300 px, or wider where the time's text needs it: it is never cut.
    m_timeLbl->setFixedHeight(30);
    m_timeLbl->setMinimumWidth(300);
    m_timeLbl->setStyleSheet(
        QStringLiteral("font-size:13px; font-weight:450; font-family: Source Han Sans CN Regular;"));

    m_topWidget = new QWidget(this);
    m_topWidget->setObjectName(QStringLiteral("topo_top_widget"));
    m_topWidget->setMinimumSize(900, 50);
    auto *topLayout = new QHBoxLayout(m_topWidget);
    // The row takes the width its texts need (the draw time in English) and no less than 900 px.
    topLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_topWidget->installEventFilter(this);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(8, 0, 8, 0);
    topLayout->addWidget(m_searchEdit);
    topLayout->addItem(new QSpacerItem(30, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    topLayout->addWidget(m_buttonWidget);
    topLayout->addItem(new QSpacerItem(10, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    topLayout->addWidget(m_timeLbl);

    m_tipsWidget = new QWidget(this);
    m_tipsWidget->setObjectName(QStringLiteral("tips_widget"));
    m_tipsWidget->setFixedHeight(30);
    m_tipsWidget->setMinimumWidth(160);
    m_tipsWidget->setMaximumWidth(170);
    m_tipsWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *tipsLayout = new QHBoxLayout(m_tipsWidget);
    tipsLayout->setContentsMargins(10, 0, 2, 0);
    m_offlineSwatch = new QLabel(m_tipsWidget);
    m_offlineSwatch->setObjectName(QStringLiteral("offline_swatch"));
    // The legend lies on the dark page, where offline strokes take their lighter grey.
    m_offlineSwatch->setPixmap(swatch(TopoBaseItem::kOfflineOnDark));
    m_offlineLbl = new QLabel(m_tipsWidget);
    m_offlineLbl->setObjectName(QStringLiteral("offline_lbl"));
    m_onlineSwatch = new QLabel(m_tipsWidget);
    m_onlineSwatch->setPixmap(swatch(QColor(74, 143, 247, 200)));
    m_smoothLbl = new QLabel(m_tipsWidget);
    m_smoothLbl->setObjectName(QStringLiteral("smooth_lbl"));
    tipsLayout->addWidget(m_offlineSwatch);
    tipsLayout->addWidget(m_offlineLbl);
    tipsLayout->addWidget(m_onlineSwatch);
    tipsLayout->addWidget(m_smoothLbl);

    m_exportBtn->setText(tr("导出"));
    m_flushBtn->setText(tr("刷新"));
    m_repaintBtn->setText(tr("重新绘制"));
    m_searchEdit->setPlaceholderText(tr("请输入设备IP或名称"));
    fitSearchField();
    m_offlineLbl->setText(tr("离线"));
    m_smoothLbl->setText(tr("在线"));
    m_noRootAction->setText(tr(" 不指定根节点绘制"));
    m_withRootAction->setText(tr(" 以当前根节点绘制"));

    connect(m_plusBtn, &QToolButton::clicked, this, &CTopoView::onBtnPlus);
    connect(m_minusBtn, &QToolButton::clicked, this, &CTopoView::onBtnMinus);
    connect(m_exportBtn, &QToolButton::clicked, this, &CTopoView::onExportTopo);
    connect(m_flushBtn, &QToolButton::clicked, this, &CTopoView::onFlushTopo);
    connect(m_locateBtn, &QToolButton::clicked, this, &CTopoView::onLocateScene);
    connect(m_searchAction, &QAction::triggered, this, &CTopoView::onSearchTopo);
    connect(m_noRootAction, &QAction::triggered, this, [this] { onRepaintTopo(); });
    connect(m_withRootAction, &QAction::triggered, this, [this] { onRepaintTopoWithRoot(); });
}

void CTopoView::retranslateUi()
{
    m_exportBtn->setText(tr("导出"));
    m_flushBtn->setText(tr("刷新"));
    m_repaintBtn->setText(tr("重新绘制"));
    m_searchEdit->setPlaceholderText(tr("请输入设备IP"));
    fitSearchField();
    m_offlineLbl->setText(tr("离线"));
    m_smoothLbl->setText(tr("通畅"));
    fitLegend();
    m_noRootAction->setText(tr(" 不指定根节点绘制"));
    m_withRootAction->setText(tr(" 以当前根节点绘制"));
    if (!m_drawTime.isEmpty())
        m_timeLbl->setText(tr("拓扑绘制时间: ") + m_drawTime);
}

void CTopoView::fitLegend()
{
    // Shown, the legend took the size its first texts asked for; nothing sizes it again, so texts of
    // another language would overrun each other and its edge. 160 to 170 px, or wider where the texts
    // need it with our fonts.
    QLayout *layout = m_tipsWidget->layout();
    layout->invalidate();
    const int need = layout->sizeHint().width();
    m_tipsWidget->setMaximumWidth(qMax(170, need));
    m_tipsWidget->resize(qBound(160, need, m_tipsWidget->maximumWidth()), 30);
    layout->activate();
    placeLegend();
}

void CTopoView::placeLegend()
{
    // 200 px from the right edge; a legend wider than 170 px grows to the left, so it keeps its margin.
    // Where the view is too narrow for the top row and the legend side by side (a small screen), the
    // legend goes on a line of its own below the row, so the draw time is never under it.
    const int wider = qMax(0, m_tipsWidget->width() - 170);
    QPoint at(pos().x() + width() - 200 - wider, pos().y() + 30);
    const QRect row = m_topWidget->geometry();
    if (QRect(at, m_tipsWidget->size()).intersects(row))
        at.setY(row.bottom() + 1);
    m_tipsWidget->move(at);
}

bool CTopoView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topWidget && event->type() == QEvent::Resize)
        placeLegend();
    return QGraphicsView::eventFilter(watched, event);
}

void CTopoView::fitSearchField()
{
    // 200 px, or wider where the placeholder needs it with our fonts (English).
    m_searchEdit->setFixedWidth(qMax(200, widthShowing(m_searchEdit, m_searchEdit->placeholderText())));
}

CTopoScene *CTopoView::topoScene()
{
    return qobject_cast<CTopoScene *>(scene());
}

void CTopoView::onBtnPlus()
{
    scale(1.2, 1.2);
}

void CTopoView::onBtnMinus()
{
    scale(1 / 1.2, 1 / 1.2);
}

void CTopoView::zoomReset()
{
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    const QTransform t = transform();
    setTransform(QTransform(1, t.m12(), t.m21(), 1, t.dx(), t.dy()));
}

void CTopoView::scrollToRoot()
{
    // The drawing's extent and its root's box, in scene coordinates.
    QRectF drawing;
    QRectF root;
    if (auto *topo = qobject_cast<CTopoScene *>(scene())) {
        for (TopoNodeItem *node : topo->nodeItems()) {
            const QRectF at = node->sceneBoundingRect() | node->mapRectToScene(node->childrenBoundingRect());
            drawing |= at;
            if (node->isRoot())
                root = at;
        }
    }
    if (root.isNull()) {
        // Nothing drawn: where a drawing's root would stand.
        horizontalScrollBar()->setValue(3000);
        verticalScrollBar()->setValue(60);
    } else {
        // Along each side the drawing is centred where it fits the view; where it does not, the root is
        // brought as near the middle as the drawing allows without showing empty room beside it, and on
        // top it stands below the floating controls (20 from the view's top and 50 high).
        const QRectF seen = mapToScene(viewport()->rect()).boundingRect();
        const qreal controlsFoot = 80 - viewport()->y();
        qreal x = drawing.center().x();
        if (drawing.width() > seen.width())
            x = std::clamp(root.center().x(), drawing.left() + seen.width() / 2, drawing.right() - seen.width() / 2);
        qreal y = drawing.center().y();
        if (drawing.height() > seen.height())
            y = root.top() - controlsFoot + seen.height() / 2;
        centerOn(x, y);
    }
    CTopoScene::keepClearOfBar(this);
}

void CTopoView::reserveFoot(int height)
{
    if (viewportMargins().bottom() != height)
        setViewportMargins(0, 0, 0, std::max(0, height));
}

void CTopoView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Plus)
        onBtnPlus();
    else if (event->key() == Qt::Key_Minus)
        onBtnMinus();
    QGraphicsView::keyPressEvent(event);
}

void CTopoView::wheelEvent(QWheelEvent *event)
{
    // The wheel zooms and never scrolls.
    if (event->angleDelta().y() > 0)
        onBtnPlus();
    else
        onBtnMinus();
    event->accept();
}

void CTopoView::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_pressPos = event->pos();
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    QGraphicsView::mousePressEvent(event);
}

void CTopoView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (m_pressPos.x() - event->pos().x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (m_pressPos.y() - event->pos().y()));
        viewport()->setCursor(Qt::ClosedHandCursor);
        m_pressPos = event->pos();
    }
    QGraphicsView::mouseMoveEvent(event);
}

void CTopoView::mouseReleaseEvent(QMouseEvent *event)
{
    viewport()->setCursor(Qt::ArrowCursor);
    QGraphicsView::mouseReleaseEvent(event);
}

void CTopoView::resizeEvent(QResizeEvent *)
{
    const int x = pos().x();
    const int y = pos().y();
    m_topWidget->move(x + 20, y + 20);
    m_zoomWidget->move(x + width() - 80, y + height() - 150);
    placeLegend();
}

void CTopoView::onLocateScene()
{
    zoomReset();
    scrollToRoot();
}

void CTopoView::onFocusItem(QPoint pos)
{
    zoomReset();
    ZLOG_DEBUG("focus item :" << pos.x() << "," << pos.y());
    horizontalScrollBar()->setValue(pos.x());
    verticalScrollBar()->setValue(pos.y());
}

void CTopoView::onSearchTopo()
{
    const QString text = m_searchEdit->text();
    if (text.isEmpty()) {
        CMsgBox box(2, tr("提示"), tr("请输入要查询的设备IP地址或名称!"));
        box.setFixedWidth(400);
        box.setFixedHeight(200);
        box.exec();
        return;
    }
    if (scene() == nullptr)
        return;
    for (QGraphicsItem *item : scene()->items()) {
        if (item->type() != TopoNodeItem::Type)
            continue;
        auto *node = static_cast<TopoNodeItem *>(item);
        const TOPO_DEV_S dev = node->nodeInfo();
        const bool match = QString::fromStdString(dev.ip_addr).contains(text, Qt::CaseSensitive)
                           || QString::fromStdString(dev.dev_name).contains(text, Qt::CaseSensitive);
        if (!match) {
            node->setHighlightColor(TopoBaseItem::kNoHighlight);
            continue;
        }
        zoomReset();
        node->setHighlightColor(TopoBaseItem::kHighlight);
        const QPoint p = node->scenePos().toPoint();
        ZLOG_DEBUG("node focus: " << dev.ip_addr << " node pos: " << p.x() << "," << p.y());
        horizontalScrollBar()->setValue(p.x() - width() / 2);
        verticalScrollBar()->setValue(p.y() - height() / 2);
        return;
    }
    CMsgBox box(2, tr("提示"), tr("未查询到设备!"));
    box.setFixedWidth(350);
    box.setFixedHeight(200);
    box.exec();
}

bool CTopoView::writePdf(const QString &path, QString *error, int *errorCode)
{
    // Drawn straight into the whole-file writer: the PDF engine does not notice a failed write, so
    // only the writer's commit tells whether the export reached the disk; until then an older file
    // stays whole.
    CFileWrite out(path);
    if (!out.open()) {
        *error = out.errorString();
        *errorCode = out.errorCode();
        return false;
    }
    const QRectF rect = scene()->sceneRect();
    QPdfWriter pdf(&out);
    pdf.setPageSize(QPageSize(QSizeF(int(rect.width()), int(rect.height())), QPageSize::Point, QString(),
                              QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One device pixel per point: the page is the scene rectangle.
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) {
        *error = QStringLiteral("cannot paint on the PDF");
        return false;
    }
    scene()->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
    if (!painter.end() || !out.commit()) {
        *error = out.errorString();
        *errorCode = out.errorCode();
        return false;
    }
    return true;
}

void CTopoView::onExportTopo()
{
    QString path = FileDialog::getSaveFileName(nullptr, tr("导出网络拓扑"),
                                               clientfiles::dialogStart(QStringLiteral("./net_topo.pdf")),
                                               tr("PDF 文件 (*.pdf)"));
    if (path.isEmpty() || scene() == nullptr)
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    for (QGraphicsItem *item : scene()->items())
        if (item->type() == TopoNodeItem::Type)
            static_cast<TopoNodeItem *>(item)->setHighlightColor(TopoBaseItem::kNoHighlight);

    QString error;
    int errorCode = 0;
    if (!writePdf(path, &error, &errorCode)) {
        ZLOG_ERROR("cannot write the topology PDF " << path.toStdString() << ": " << error.toStdString());
        CMsgBox box(2, tr("提示"), tr("拓扑图无法导出到 %1：%2").arg(QFileInfo(path).absolutePath(),
                                                                   writecause::text(errorCode, error)));
        box.setFixedWidth(400);
        box.exec();
        return;
    }
    CMsgBox box(2, tr("提示"), tr("拓扑图导出成功!"));
    box.setFixedWidth(400);
    box.exec();
}
