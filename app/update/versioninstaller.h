// Installs an unpacked update package in the installation root: merges its folder into the root,
// switches version.ini last (the previous one kept as version_old.ini) and prunes old version folders.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class VersionInstaller
{
public:
    // A folder named by four decimal numbers joined by dots.
    struct VersionEntry
    {
        QString name;
        QStringList numbers;
    };

    enum Outcome {
        Installed = 0,
        NotAPackage,    // the package name does not end in ".zip"
        NoVersionFile,  // the unpacked folder holds no version.ini
        BadVersion,     // its "Client version" is not four dotted numbers
        MergeFailed,    // a file or folder could not be moved into the root
        MissingProgram, // the new version folder holds no runnable zarn
        SwitchFailed    // version.ini could not be replaced; the previous one stands
    };

    struct Result
    {
        Outcome outcome = Installed;
        QString newVersion;
        QStringList removed; // version folders pruned
        QString detail;      // the path a failure is about
    };

    // root: the installation root; packageFileName: the package's name in it ("x.zip"), whose
    // unpacked folder is root/x; runningVersion: the folder name of the running client's version.
    VersionInstaller(const QString &root, const QString &packageFileName, const QString &runningVersion);

    Result install();

    // The "Client version" of the unpacked folder's version.ini; empty when there is none.
    QString readZipVersion() const;

    // Merges source into target, file by file, and removes source; hidden entries are not moved.
    // Every path that could not be moved is added to failures; false when source is missing or could
    // not be removed.
    static bool moveDirectory(const QString &source, const QString &target, QStringList *failures = nullptr);
    // Numeric order of the four numbers; a number beyond a signed 32-bit integer reads as 0.
    static bool versionFolderLess(const VersionEntry &a, const VersionEntry &b);
    // The version folders of root (not hidden ones), in the order the file system gives them.
    static QVector<VersionEntry> versionFolders(const QString &root);
    // The folders to remove: all but the two highest versions, and never one named in keep.
    static QStringList foldersToPrune(QVector<VersionEntry> folders, const QStringList &keep);
    // The "Client version" value of a version file ("key: value" lines); empty when none.
    static QString clientVersionOf(const QString &iniPath);
    // A version text that may name a folder.
    static bool isVersionName(const QString &text);

private:
    QString m_root;
    QString m_packageFileName;
    QString m_runningVersion;
};
