// Installs an unpacked update package in the installation root: checks it, merges its folder into the
// root, switches version.ini last (the previous one kept as version_old.ini) and prunes old version
// folders. A failure leaves the root as it was and removes the unpacked folder and the package; so
// does the next start after a crash, from the journal the installation writes before it changes
// anything.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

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
        MissingProgram, // the new version folder holds no runnable zarn or zarn-capture
        BadLauncher,    // the package's launcher is not a runnable file
        SwitchFailed,   // version.ini could not be replaced; the previous one stands
        JournalPending  // the journal of another installation is still there: nothing was changed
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

    // Everything an installation is about to change in the root, written to the journal before the
    // first change: each name replaced (the old file kept under a hidden name beside it until the
    // switch), each file and folder created. Paths are relative to the root.
    struct Journal
    {
        QString version;         // the version being installed
        QString previousVersion; // what version.ini named before
        QString package;         // the package's file name
        QStringList createdFolders;
        QVector<QPair<QString, QString>> files; // name, kept name (empty: the name is new)
    };

    // What recover() found and did.
    enum Recovery {
        NothingToRecover = 0,
        Completed,  // version.ini names the journal's version: the kept files were removed
        RolledBack, // it does not: the kept files went back over their names, new files were removed
        BadJournal, // the journal was read whole and is malformed (names paths outside the root, ...), or
                    // its name holds no file (a pipe, a device, a folder): removed, nothing else
        Unfinished  // the journal could not be read, or a name it lists could not be reached, put right or
                    // removed: logged, and the journal is kept
    };

    // Called before each link, rename, unlink and whole-file write of an installation, with the
    // operation ("link", "rename", "unlink", "write") and the path changed. Null: none.
    using FileStepHook = std::function<void(const char *operation, const QString &path)>;
    static void setFileStepHook(FileStepHook hook);

    // Puts right an installation that was cut short, from its journal, then removes what updaters
    // that died left behind (part files of a package, unpack folders). The caller holds the root's
    // update lock. An Unfinished root is not updated again until a later recover() succeeds; *left,
    // when given, receives the paths that stayed as they were (the journal itself when it cannot be read).
    static Recovery recover(const QString &root, QStringList *left = nullptr);
    // At the client's start: recover() under the update lock, unless an updater holds it.
    static Recovery recoverAtStart(const QString &root, QStringList *left = nullptr);
    static QString journalName() { return QStringLiteral(".install-journal"); }
    // Written before a verified download takes its package's name in the root, under the update lock:
    // from then on a crash leaves a journal, and the next recover() removes the package and its
    // unpacked folder. offeredVersion is kept when it may name a folder.
    static bool journalDownload(const QString &root, const QString &offeredVersion, const QString &package);
    // An update that ends before its installation: removes the package, its unpacked folder and the
    // journal its download wrote (never another).
    static void abandonPackage(const QString &root, const QString &package);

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
    // The changes a merge of the unpacked folder into the root will make; false with the path in
    // *failed when the root has a file where the package has a folder, or a folder where it has a file.
    bool planMerge(const QString &source, const QString &relative, Journal &journal, QString *failed) const;
    // Makes the planned changes, each old file kept first; false with the path in *failed.
    bool moveDirectory(const Journal &journal, QString *failed) const;
    static bool writeJournal(const QString &root, const Journal &journal);
    // False when the root's journal cannot be read or names anything it may not.
    static bool readJournal(const QString &root, Journal &journal);
    enum JournalState {
        JournalRead,      // read whole and well formed
        JournalMalformed, // read whole, and not a journal of ours
        JournalNoFile,    // the name holds a pipe, a device, a folder or a socket
        JournalUnreadable // a file, or a link, that could not be opened or read: *reason says why
    };
    static JournalState loadJournal(const QString &root, Journal &journal, QString *reason);
    // What a download writes: a package, no change yet.
    static bool isDownloadJournal(const Journal &journal);
    // Both return the names they could not put right; a name whose folder does not exist needs nothing
    // (and is not counted in *putBack, the names that were put back or removed).
    static QStringList rollBack(const QString &root, const Journal &journal, int *putBack = nullptr);
    static QStringList removeKept(const QString &root, const Journal &journal);

    QString m_root;
    QString m_packageFileName;
    QString m_runningVersion;
};
