// Installs an unpacked update package in the installation root: checks it, merges its folder into the
// root, switches version.ini last (the previous one kept as version_old.ini) and prunes old version
// folders. A failure leaves the root as it was and removes the unpacked folder and the package.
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
        BadVersion,     // its "Client version" is not four dotted numbers, or the launcher would read another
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

    // What a merge changed, so that it can be undone: each file moved in with the name the file it
    // replaced is kept under (empty when it replaced none), and the folders it created.
    struct MergeJournal
    {
        QVector<QPair<QString, QString>> moved;
        QStringList createdFolders;
    };

    // Merges source into target, file by file, and removes source; hidden entries are not moved.
    // Every path that could not be moved is added to failures; false when source is missing or could
    // not be removed. With a journal the merge stops at the first failure and every file it replaces is
    // kept under a hidden name beside it until commitMerge or rollBackMerge.
    static bool moveDirectory(const QString &source, const QString &target, QStringList *failures = nullptr,
                              MergeJournal *journal = nullptr);
    // Removes the replaced files a merge kept.
    static void commitMerge(const MergeJournal &journal);
    // Puts every replaced file back and removes what the merge added.
    static void rollBackMerge(const MergeJournal &journal);
    // "Client version" as the launcher reads it: the first line holding the key anywhere, the rest of it
    // after the key without leading blanks, tabs and colons and trailing blanks, tabs and carriage returns.
    static QString launcherVersionOf(const QByteArray &iniBytes);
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
    // Removes the unpacked folder and the package after a failure.
    void discardPackage() const;

    QString m_root;
    QString m_packageFileName;
    QString m_runningVersion;
};
