// An installation root for the about and update windows: version 1.0.0.3 running from its folder,
// older versions beside it, a launcher, and lang.ini naming a loopback update server and the key
// packages are signed with. Built once per test program, before the configuration is first asked for.
#pragma once

#include "update/packagefixture.h"

#include "core/localconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class UpdateRootFixture
{
public:
    // host: "127.0.0.1:port" of the update server; publicKey: base64 raw Ed25519 key.
    void create(const QString &host, const QString &publicKey)
    {
        QVERIFY(m_dir.isValid());
        writeFile("lang.ini", "[General]\nLANGUAGE=en-us\nPDT_TYPE=NonBrand\nUPDATE_HOST=" + host.toUtf8()
                                  + "\nUPDATE_PUBKEY=" + publicKey.toUtf8() + "\n");
        reset();
        CLocalConfig::setProgramDir(root() + "/1.0.0.3");
        QCOMPARE(CLocalConfig::getInstance()->getRootDir(), root());
    }

    // Back to the installed state: everything but the settings files is written anew.
    void reset()
    {
        const QStringList keep{"lang.ini", "localconf.ini"};
        for (const QFileInfo &entry : QDir(root()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (keep.contains(entry.fileName()))
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        writeFile("launcher", "#!/bin/sh\n", true);
        writeFile("version.ini", "Client version: 1.0.0.3\n");
        for (const char *v : {"1.0.0.1", "1.0.0.2", "1.0.0.3"}) {
            writeFile(QString(v) + "/zarn", "#!/bin/sh\n", true);
            writeFile(QString(v) + "/zarn-capture", "#!/bin/sh\n", true);
            // The shown version differs from the folder's name, as in the field.
            writeFile(QString(v) + "/version.ini",
                      QByteArray("Client version: ") + v + "\nExterior version: V" + v + "\n");
        }
    }

    QString root() const { return m_dir.path(); }

    // Entries of the root beyond the installed state (the update lock's file stays once made).
    QStringList strayEntries() const
    {
        QStringList found = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const char *known : {"lang.ini", "localconf.ini", "launcher", "version.ini", "1.0.0.1", "1.0.0.2", "1.0.0.3",
                                  ".update.lock"})
            found.removeAll(QString(known));
        return found;
    }

    QByteArray read(const QString &name) const
    {
        QFile file(root() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    void writeFile(const QString &name, const QByteArray &bytes, bool executable = false)
    {
        const QString path = root() + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_dir;
};
