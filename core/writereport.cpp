// Failed writes of the client's own files, told to the operator once per file until a write succeeds.
#include "core/writereport.h"

#include <QSet>

#include <mutex>

namespace writereport {

namespace {

std::mutex mutex;
QSet<QString> told;
Teller currentTeller;

} // namespace

bool firstFailure(const QString &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (told.contains(path))
        return false;
    told.insert(path);
    return true;
}

void succeeded(const QString &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    told.remove(path);
}

void markTold(const QString &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    told.insert(path);
}

void setTeller(Teller teller)
{
    std::lock_guard<std::mutex> lock(mutex);
    currentTeller = std::move(teller);
}

void failed(const QString &path, const Text &text)
{
    if (!firstFailure(path))
        return;
    Teller teller;
    {
        std::lock_guard<std::mutex> lock(mutex);
        teller = currentTeller;
    }
    if (teller)
        teller(text);
}

} // namespace writereport
