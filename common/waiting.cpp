// The busy overlay shown over a window while its work runs on the thread pool.
#include "common/waiting.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMovie>
#include <QShowEvent>
#include <QStyle>
#include <QVariant>

namespace {
int shownOverlays = 0;
const char kSpotProperty[] = "zarnWaitingSpot";
constexpr int kSpotGap = 8;
} // namespace

CWaiting::CWaiting(QWidget *parent)
    : QDialog(parent)
{
    setWindowOpacity(0.7);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Window-modal: the busy window and its ancestors take no input while the overlay is up.
    setWindowModality(Qt::WindowModal);

    m_label = new QLabel(this);
    m_label->setStyleSheet(QStringLiteral("background-color:transparent"));
    m_label->setFixedSize(50, 50);
    m_label->setScaledContents(true);

    m_movie = new QMovie(QStringLiteral(":res/images/waiting.gif"), QByteArray(), this);
    m_label->setMovie(m_movie);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label);
    m_movie->start();
}

CWaiting::~CWaiting()
{
    uncount();
}

int CWaiting::shownCount()
{
    return shownOverlays;
}

CWaitingTracker *CWaiting::tracker()
{
    static CWaitingTracker *theTracker = new CWaitingTracker;
    return theTracker;
}

void CWaiting::showEvent(QShowEvent *event)
{
    if (!m_counted) {
        m_counted = true;
        ++shownOverlays;
    }
    QDialog::showEvent(event);
}

void CWaiting::hideEvent(QHideEvent *event)
{
    // A spontaneous hide is the window system's (a minimised window): the overlay and its work stay.
    if (!event->spontaneous())
        uncount();
    QDialog::hideEvent(event);
}

void CWaiting::uncount()
{
    if (!m_counted)
        return;
    m_counted = false;
    if (--shownOverlays == 0)
        tracker()->countDropped();
}

void CWaitingTracker::countDropped()
{
    // Queued: the owner that ended the last overlay goes on with its own step first, and whoever
    // waits for this starts with no overlay in the way.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (shownOverlays == 0)
                emit lastFinished();
        },
        Qt::QueuedConnection);
}

CWaiting *CWaiting::hold(QWidget *window)
{
    if (!window) {
        auto *alone = new CWaiting(nullptr);
        alone->show();
        return alone;
    }
    for (CWaiting *shown : window->findChildren<CWaiting *>(QString(), Qt::FindDirectChildrenOnly))
        if (!shown->m_finished && shown->m_counted) {
            ++shown->m_holds;
            return shown;
        }
    auto *overlay = new CWaiting(window);
    auto *label = qobject_cast<QLabel *>(window->property(kSpotProperty).value<QObject *>());
    if (label && label->isVisible()) {
        overlay->layout()->setContentsMargins(0, 0, 0, 0);
        overlay->adjustSize();
        label->ensurePolished();  // the style sheet's font
        const QRect text = QStyle::alignedRect(
            label->layoutDirection(), QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
            QSize(label->fontMetrics().horizontalAdvance(label->text()), label->fontMetrics().height()),
            label->contentsRect());
        const QPoint at(text.right() + 1 + kSpotGap, text.center().y() - overlay->height() / 2);
        // Moved before it shows: Qt then leaves it there instead of centring it.
        overlay->move(label->mapToGlobal(at));
    } else {
        // Centred on the window itself: Qt's own centring of a dialog leaves room for a title bar it
        // guesses above it (40 px higher, 10 px to the left, on a frameless window too). A page that
        // starts its work while its window is still being built has no size or place yet: the overlay
        // follows it as it is laid out, moved or resized, for as long as it is up.
        overlay->m_centredOn = window;
        window->installEventFilter(overlay);
        if (window->window() != window)
            window->window()->installEventFilter(overlay);
        overlay->centre();
    }
    overlay->show();
    return overlay;
}

void CWaiting::centre()
{
    if (!m_centredOn)
        return;
    adjustSize();
    const QPoint middle = m_centredOn->mapToGlobal(QPoint(m_centredOn->width() / 2, m_centredOn->height() / 2));
    move(middle - QPoint(width() / 2, height() / 2));
}

bool CWaiting::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_finished && m_centredOn && (watched == m_centredOn || watched == m_centredOn->window())) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            centre();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CWaiting::placeBeside(QWidget *window, QLabel *label)
{
    window->setProperty(kSpotProperty, QVariant::fromValue<QObject *>(label));
}

void CWaiting::finish()
{
    if (m_holds > 1) {
        // Other work still runs under it.
        --m_holds;
        return;
    }
    m_finished = true;
    m_movie->stop();
    close();
}

void CWaiting::reject()
{
    // Escape: the work goes on, and so does the overlay that keeps the busy window's input away.
    if (m_finished)
        QDialog::reject();
}

void CWaiting::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
