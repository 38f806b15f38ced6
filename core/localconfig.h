// The client's own settings files: localconf.ini and lang.ini in the installation root (or the account's
// own folder), version.ini in the program folder, and the export and import of localconf.ini as a zip.
#pragma once

#include "core/filewrite.h"
#include "core/records.h"
#include "core/resultcode.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSettings;
class QTextStream;

class CLocalConfig
{
public:
    // The one instance of the process, created on first use: finds the root (the parent of the
    // program folder) and, in the folders clientfiles::current() names, writes localconf.ini and (in a
    // root the account owns) lang.ini with their defaults when missing.
    static std::shared_ptr<CLocalConfig> getInstance();

    // The program folder that the first getInstance() uses in place of the running program's own
    // folder. A test calls it before anything asks for the instance, to put the installation root
    // in a temporary folder; it has no effect once the instance exists.
    static void setProgramDir(const QString &dir);

    // A configuration on the given program folder; getInstance() is the way in for the client,
    // tests make their own on temporary folders.
    explicit CLocalConfig(const QString &programDir);
    ~CLocalConfig();
    CLocalConfig(const CLocalConfig &) = delete;
    CLocalConfig &operator=(const CLocalConfig &) = delete;

    // Why localconf.ini of the installation root could not be read at start-up, in the application's
    // language, or empty when it was read or was missing. Such a file is never saved over in this run: the
    // switch list read from it is empty for that reason, not because the operator has none.
    QString getLocalConfError() const;

    // The installation root and the program folder (the running version's folder) this configuration uses.
    QString getRootDir() const { return rootDir; }
    QString getProgramDir() const { return programDir; }
    // The folder of the client's own settings (localconf.ini, the account's LANGUAGE, what an import
    // writes): the installation root for an account that owns it (or root), else the account's own folder.
    QString getOwnFilesDir() const { return ownDir; }
    // The folder of tamo.topo and log/: the working folder for an account that owns the root (or root),
    // else the account's own folder.
    QString getWorkFilesDir() const { return workDir; }
    // False when the account's own folder cannot be used: then nothing is read from it or saved.
    bool ownFilesUsable() const { return ownUsable; }
    // localconf.ini in getOwnFilesDir().
    QString localConfPath() const { return ownDir + QStringLiteral("/localconf.ini"); }

    // LANGUAGE (the account's lang.ini, else the root's) and PDT_TYPE (the root's lang.ini).
    int getLanguage(QString &language, QString &pdtType);
    // The LANGUAGE getLanguage() would give in a client of the installation root rootDir with the files
    // clientfiles::current() names, read from the files alone: no instance is made and nothing is
    // written, not even a missing file (a start that ends before it uses the files speaks their language).
    static QString storedLanguage(const QString &rootDir);
    // Writes LANGUAGE to the account's lang.ini (the root's, where the account owns the root) at once: 0,
    // or RC_CLIENT when the file could not be written (it then stays as it was, and getLanguage() still
    // gives the old value).
    int setLanguage(QString language);
    // ICON, LOGO and COPYRIGHTS of lang.ini.
    int getBrandInfo(QString &icon, QString &logo, QString &rights);
    // UPDATE_HOST and UPDATE_PUBKEY of lang.ini: the update server (empty: the brand's default) and
    // the base64 Ed25519 key that update packages must be signed with (shipped empty: no update installs).
    int getUpdateInfo(QString &host, QString &publicKey);
    // The value of key in version.ini, which may hold "key=value" or "key: value" lines.
    // 0, RC_FILE when the file does not exist, RC_FILE_UNREADABLE when it cannot be read.
    int getVersionInfo(QString key, QString &value);
    // The "key: value" search of getVersionInfo over lines already open: the part after the first
    // colon, trimmed, of the first line whose part before it, trimmed, is key; empty when none is.
    static QString colonLineValue(QTextStream &lines, const QString &key);

    // Appends the saved switches to list (login data and identity only; loginState 0, or 2 for an entry
    // saved as refused, with the refusal's code where it had one of the two kept: 60093, 60094).
    int loadSwList(std::vector<ADDED_DEVICE_S> &list);
    // What a failed save of the switch list tells the operator: the change is written by the status pass
    // as soon as it can be, and lost if the client ends before (Change), or the saved switches are not
    // logged in by the client itself (BeforeLogins: the save of the list as loaded, which tells whether a
    // refusal could be kept, before any login of a start).
    // CallerTells: the caller shows the failure in a text of its own (an operation that changes a
    // switch, which says what it did or did not send); it counts as told.
    enum class SwListSave { Change, BeforeLogins, CallerTells };
    // Why a write of localconf.ini failed: the system's error, or 0 and the helper's text for a cause
    // that is none. writecause::text() makes the operator's sentence of it.
    struct WriteCause {
        int error = 0;
        QString text;
        // Nothing is written in this run, whatever comes (localconf.ini could not be read at start, the
        // folder cannot be used): what the list holds now is kept only until the client ends.
        bool wholeRun = false;
    };
    // Replaces the saved switches by list and writes the file at once (an entry in state 2 is kept as
    // refused, with its code where it has one): 0, or RC_CLIENT when the file could not be written (the
    // old file stays as it was, and *cause, when given, says why). The caller serialises calls.
    // A failed write leaves the list unsaved (swListUnsaved) until a write succeeds.
    int saveSwList(std::vector<ADDED_DEVICE_S> list, SwListSave save = SwListSave::Change,
                   WriteCause *cause = nullptr);
    // How many saves of the switch list have been written since the start.
    uint64_t swListWritten() const { return swListWrites.load(); }
    // True when the last write of the switch list failed: the list in memory is ahead of the file, and
    // the status pass writes it again until a write succeeds. Never set where nothing is to be written
    // in this run (the file could not be read at start, the folder cannot be used), and dropped by an
    // import, whose file stands until the restart.
    bool swListUnsaved() const { return swListPending.load(); }

    // Packs localconf.ini (getOwnFilesDir()) into a password-protected zip at zipPath, the
    // temporary name that the caller renames over the chosen file: whatever stands at zipPath (a stale
    // file, a link) is removed and the zip made there afresh, never through a link; on failure nothing is
    // left there. 0, or RC_CLIENT with the cause in *cause (when given), in the operator's language: the
    // write helper's where the zip could not be written.
    int exportClientConfig(QString zipPath, QString password, QString *cause = nullptr);
    // Replaces localconf.ini (getOwnFilesDir()) by the ini entry of the zip at zipPath, atomically
    // and only after the entry was read whole and checked. The running client keeps its old settings in
    // memory and writes no switch list from then on, so the imported file stands until the restart.
    // 0, RC_CLIENT, RC_FILE, RC_FILE_UNREADABLE, RC_NOT_ZIP, RC_NO_INI or RC_FILE_REPLACE (core/clientconfigzip.h).
    int importClientConfig(QString zipPath, QString password);

private:
    void initConfig();
    // Writes the keys of conf, changed by edit, to path at once and whole (CSettingsWrite); on success
    // conf is replaced by the settings object that wrote them, else it stays as it was and an error
    // line says why.
    using WriteFailure = WriteCause;
    static bool rewriteIni(QSettings *&conf, const QString &path, CFileWrite::Access access,
                           const std::function<void(QSettings &)> &edit, WriteFailure *failure = nullptr);
    // Tells a failed write of localconf.ini (once until a write succeeds), or that one succeeded.
    void reportLocalConfWrite(bool written, const WriteFailure &failure, SwListSave save);

    QSettings *localConf = nullptr;
    // The root's lang.ini, the administrator's: brand, update entries and the default LANGUAGE.
    QSettings *langConf = nullptr;
    // The account's own lang.ini (LANGUAGE only) where the account does not own the root.
    QSettings *userLangConf = nullptr;
    QSettings *versionConf = nullptr;
    QString rootDir;
    QString programDir;
    QString ownDir;
    QString workDir;
    bool ownsRoot = true;
    bool ownUsable = true;
    // Set once a client configuration was imported: localconf.ini belongs to the next start.
    std::atomic<bool> configReplaced{false};
    std::atomic<uint64_t> swListWrites{0};
    std::atomic<bool> swListPending{false};
    // Set at creation only: the system error that kept localconf.ini from being read (EINVAL: not a
    // regular file), 0 when it was read or was missing.
    int localConfError = 0;
    // Covers a save of the switch list (which replaces localConf), a read of it and the commit of an
    // import.
    std::mutex swListFileMutex;
    // Covers langConf, which a change of language replaces.
    std::mutex langMutex;
};
