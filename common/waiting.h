// The busy overlay shown over a window while its work runs on the thread pool.
#pragma once

#include <QDialog>

class QLabel;
class QMovie;

// A small frameless, window-modal, semi-transparent dialog that plays the waiting animation centred over
// the busy window. The animation starts in the constructor; the caller shows the overlay, and stops
// m_movie before closing it. A closed overlay stays a hidden child of its parent until deleted.
// The usual way to use it is runPageWork() in common/pagework.h.
class CWaiting : public QDialog
{
    Q_OBJECT
public:
    explicit CWaiting(QWidget *parent);

    QLabel *m_label = nullptr;
    QMovie *m_movie = nullptr;
};
