// The unpack of a downloaded update package, run on a worker thread.
#pragma once

#include "app/update/packageunpacker.h"

#include <QObject>
#include <QString>

#include <atomic>

class UnzipTask : public QObject
{
    Q_OBJECT
public:
    // zipPath: the verified package; destDir: the installation root.
    UnzipTask(const QString &zipPath, const QString &destDir);

    // Asks a running unzip() to stop between two chunks; safe from any thread.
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
    std::atomic<bool> m_cancel{false};
};
