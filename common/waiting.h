// The busy overlay shown over a window while its work runs on the thread pool.
#pragma once

#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QHideEvent;
class QShowEvent;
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
    ~CWaiting() override;

    // Overlays on screen now (shown and neither hidden by their owner nor destroyed; a minimised
    // window's overlay still counts). GUI thread only.
    static int shownCount();
    // Sends lastFinished() once the count drops to 0; work that must never run under a busy overlay
    // (the restart question) waits for it.
    static class CWaitingTracker *tracker();

    // The overlay over `window` for one more piece of work: the one already shown there while other
    // work runs, so a window shows one spinner however many loads it waits for; else a new one, shown.
    // Each hold ends with one finish(); the overlay closes with the last, and isFinished() then tells
    // the caller that ended it to delete it.
    static CWaiting *hold(QWidget *window);
    // Where the overlays of `window` show their spinner: right after the text of `label`, vertically
    // centred on it, without the frame around it, in place of the window's centre; for a small
    // window whose centre holds text. An overlay shown while the label is hidden takes the centre.
    static void placeBeside(QWidget *window, QLabel *label);

    // The owner's end of the overlay (or of one hold): stops the animation and closes it.
    void finish();
    bool isFinished() const { return m_finished; }

    QLabel *m_label = nullptr;
    QMovie *m_movie = nullptr;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void uncount();
    // Over the middle of the window it waits for, where it stands now.
    void centre();

    bool m_finished = false;
    bool m_counted = false;
    int m_holds = 1;
    QPointer<QWidget> m_centredOn; // the window it is centred on, unless placed beside a label
};

class CWaitingTracker : public QObject
{
    Q_OBJECT
signals:
    // Queued after the last shown overlay went away: when it arrives none is shown (a new one
    // shown meanwhile holds it back until that one ends too).
    void lastFinished();

private:
    friend class CWaiting;
    void countDropped();
};
