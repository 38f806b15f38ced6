// Reports the unpacker's progress and outcome as signals, which reach the dialog queued.
#include "app/update/unziptask.h"

#include "core/logger_iface.h"

UnzipTask::UnzipTask(const QString &zipPath, const QString &destDir, std::shared_ptr<std::atomic<bool>> cancel)
    : m_zipPath(zipPath), m_destDir(destDir), m_cancel(std::move(cancel))
{
}

void UnzipTask::cancel()
{
    // The flag is shared, not owned: whoever built the task with it can still set or read it.
    m_cancel->store(true);
}

void UnzipTask::unzip()
{
    PackageUnpacker unpacker(m_zipPath, m_destDir);
    // The callback emits processChanged on the thread running unzip; the unpacker gets only the
    // raw flag pointer.
    const PackageUnpacker::Result result =
        unpacker.unpack([this](int progress) { emit processChanged(progress); }, m_cancel.get());
    if (result.outcome != PackageUnpacker::Unpacked) {
        ZLOG_ERROR("package " << m_zipPath.toStdString() << " not unpacked, reason " << int(result.outcome)
                              << ", entry: " << result.entry.toStdString());
        // Sent before finished, so a receiver of finished(false) already has the reason and the
        // entry.
        emit refused(int(result.outcome), result.entry);
    }
    emit finished(result.outcome == PackageUnpacker::Unpacked);
}
