// The dimming layer laid over the main window while one of a set of named dialogs is shown.
#include "common/maskwidget.h"

#include <QEvent>
#include <QMutex>
#include <QMutexLocker>

std::atomic<MaskWidget *> MaskWidget::self{nullptr};

MaskWidget::MaskWidget(QWidget *parent)
    : QWidget(parent)
{
    // By default it is a half-transparent black layer. Window opacity takes effect because the
    // instance is a parentless top-level window.
    setWindowOpacity(0.5);
    setBgColor(QColor(0, 0, 0));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

// Double-checked creation: the atomic read skips the lock once the instance exists. The second
// check under the mutex stops two threads from both creating one. The instance has no parent and
// nothing here deletes it.
MaskWidget *MaskWidget::getInstance()
{
    if (self.load() == nullptr) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        if (self.load() == nullptr)
            self.store(new MaskWidget);
    }
    return self.load();
}

void MaskWidget::setMainWidget(QWidget *mainWidget)
{
    if (this->mainWidget != mainWidget)
        this->mainWidget = mainWidget;
}

void MaskWidget::setDialogNames(const QStringList &dialogNames)
{
    if (this->dialogNames != dialogNames)
        this->dialogNames = dialogNames;
}

void MaskWidget::setBgColor(const QColor &bgColor)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(bgColor));
    setPalette(pal);
    setAutoFillBackground(true);
}

void MaskWidget::setOpacity(double opacity)
{
    setWindowOpacity(opacity);
}

// Each show copies the main widget's geometry, so the mask covers it even after a move or resize.
// With no main widget set, the mask keeps its own geometry.
void MaskWidget::showEvent(QShowEvent *event)
{
    if (mainWidget != nullptr)
        setGeometry(mainWidget->geometry());
    QWidget::showEvent(event);
}

bool MaskWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Matching is by object name alone. The mask is shown and activated first, then the dialog is
    // activated, so the dialog ends up holding focus over the mask.
    case QEvent::Show:
        if (dialogNames.contains(watched->objectName())) {
            show();
            activateWindow();
            if (auto *dialog = qobject_cast<QWidget *>(watched))
                dialog->activateWindow();
        }
        break;
    case QEvent::Hide:
        if (dialogNames.contains(watched->objectName()))
            hide();
        break;
    // While the mask is up, activating the main window (found by object name) hands activation
    // back to the mask.
    case QEvent::WindowActivate:
        if (mainWidget != nullptr && watched->objectName() == mainWidget->objectName() && isVisible())
            activateWindow();
        break;
    default:
        break;
    }
    // The base class's result is returned, so the watched object still receives every event.
    return QWidget::eventFilter(watched, event);
}
