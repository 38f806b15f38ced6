// The busy overlay shown over a window while its work runs on the thread pool.
#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QMovie;

// A small frameless, window-modal, semi-transparent dialog that plays the waiting animation centred over
// the busy window. The animation starts in the constructor; the caller shows the overlay and ends it
// with finish() when the work is done. A finished overlay stays a hidden child of its parent until
// deleted. The usual way to use it is runPageWork() in common/pagework.h.
//
// The overlay holds until finish(): Escape and close events (the operator's, the window system's, a
// close() call) are ignored, so its window modality keeps a second operation and a close of the busy
// window out for as long as the work runs.
class CWaiting : public QDialog
{
    Q_OBJECT
public:
    explicit CWaiting(QWidget *parent);

    // The owner's end of the overlay: stops the animation and closes it.
    void finish();
    bool isFinished() const { return m_finished; }

    QLabel *m_label = nullptr;
    QMovie *m_movie = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_finished = false;
};
