// The unpack of a downloaded update package, run on a worker thread.
#pragma once

#include "app/update/packageunpacker.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class UnzipTask : public QObject
{
    Q_OBJECT
public:
    // zipPath: the verified package; destDir: the installation root. Setting cancel (from any thread,
    // also after the task is gone) stops a running unzip() between two chunks.
    UnzipTask(const QString &zipPath, const QString &destDir,
              std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false));

    void cancel();

signals:
    void processChanged(int progress);
    void finished(bool success);
    // Before finished(false): why the package was not unpacked (a PackageUnpacker::Outcome) and the
    // entry concerned.
    void refused(int outcome, const QString &entry);

public slots:
    void unzip();

private:
    QString m_zipPath;
    QString m_destDir;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};
