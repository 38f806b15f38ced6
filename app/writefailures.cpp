// Failed saves of the client's own files, told in a warning box on the GUI thread.
#include "app/writefailures.h"

#include "common/msgbox.h"
#include "core/logger_iface.h"
#include "core/writereport.h"

#include <QCoreApplication>
#include <QObject>

namespace writefailures {

void showOn(QObject *context)
{
    if (!context) {
        writereport::setTeller(nullptr);
        return;
    }
    writereport::setTeller([context](const writereport::Text &text) {
        QMetaObject::invokeMethod(context, [text] {
            const QString shown = text();
            ZLOG_WARN("told: " << shown.toStdString());
            CMsgBox box(2, QCoreApplication::translate("main", "警告"), shown);
            box.exec();
        }, Qt::QueuedConnection);
    });
}

} // namespace writefailures
