// Failed saves of the client's own files, told in a warning box on the GUI thread.
#include "app/writefailures.h"

#include "common/msgbox.h"
#include "core/boost_logger.h"
#include "core/logger_iface.h"
#include "core/writereport.h"

#include <QCoreApplication>
#include <QObject>

namespace writefailures {

namespace {

// The box, posted to context's thread; the text is made there.
void post(QObject *context, const writereport::Text &text)
{
    QMetaObject::invokeMethod(context, [text] {
        const QString shown = text();
        ZLOG_WARN("told: " << shown.toStdString());
        CMsgBox box(2, QCoreApplication::translate("main", "警告"), shown);
        box.exec();
    }, Qt::QueuedConnection);
}

} // namespace

void showOn(QObject *context)
{
    if (!context) {
        writereport::setTeller(nullptr);
        return;
    }
    writereport::setTeller([context](const writereport::Text &text) { post(context, text); });
}

void showLogFailuresOn(QObject *context)
{
    auto *log = dynamic_cast<boost_logger *>(gLogger);
    if (!log)
        return;
    if (!context) {
        log->tellWriteFailures(nullptr);
        return;
    }
    log->tellWriteFailures([context](const QString &folder, int error) {
        post(context, [folder, error] { return boost_logger::writeFailureText(folder, error); });
    });
}

} // namespace writefailures
