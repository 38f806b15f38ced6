// The dimming layer laid over the main window while one of a set of named dialogs is shown.
#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>

// One process-wide instance (getInstance). It reacts only to events passed through its event filter; it
// does not install that filter itself: whoever wants the dimming installs it (on the dialogs, or
// application-wide with qApp->installEventFilter(MaskWidget::getInstance())).
class MaskWidget : public QWidget
{
    Q_OBJECT
public:
    static MaskWidget *getInstance();

public Q_SLOTS:
    void setMainWidget(QWidget *mainWidget);
    void setDialogNames(const QStringList &dialogNames);
    void setBgColor(const QColor &bgColor);
    void setOpacity(double opacity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    explicit MaskWidget(QWidget *parent = nullptr);

    // Not owned; cleared by itself when the main widget goes away first.
    QPointer<QWidget> mainWidget;
    QStringList dialogNames;

    static std::atomic<MaskWidget *> self;
};
