// A temporary installation root with stub zarn programs that record how they were started.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class InstallRoot
{
public:
    InstallRoot();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    void writeFile(const QString& name, const QByteArray& bytes) const;
    // Puts a stub zarn into the folder below the root ("" for the root itself) and returns its path.
    QString addClient(const QString& folder, bool executable = true) const;
    QString clientPath(const QString& folder) const;
    // The stub in that folder has run: its record, key to value ("args", "cwd", "euid", "CapEff").
    bool hasRecord(const QString& folder) const;
    QMap<QString, QString> record(const QString& folder) const;
    // Waits for a stub started without waiting to finish its record.
    bool waitForRecord(const QString& folder) const;

private:
    QTemporaryDir m_dir;
};
