// Runs a test's hand on the first modal dialog of a type that comes up, inside that dialog's exec().
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

template <typename T>
void whenModal(std::function<void(T *)> fill)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, fill] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        fill(dlg);
    });
    poll->start(10);
}
