// A temporary installation root with stub zarn programs that record how they were started, each with a
// stand-in capture program beside it.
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
    // Puts a stub zarn and, with withCapture, a stand-in zarn-capture (the same stub: were it started, it
    // would leave the record) into the folder below the root ("" for the root itself); returns zarn's path.
    QString addClient(const QString& folder, bool executable = true, bool withCapture = true) const;
    QString clientPath(const QString& folder) const;
    QString capturePath(const QString& folder) const;
    // The stub in that folder has run: its record, key to value ("args", "cwd", "euid", "CapEff").
    bool hasRecord(const QString& folder) const;
    QMap<QString, QString> record(const QString& folder) const;
    // Waits for a stub started without waiting to finish its record.
    bool waitForRecord(const QString& folder) const;

private:
    QTemporaryDir m_dir;
};
