// The client's own settings files: localconf.ini and lang.ini in the installation root (or the account's
// own folder, where the account does not own the root), version.ini in the program folder, and the export
// and import of localconf.ini as a zip.
#include "core/localconfig.h"

#include "core/clientconfigzip.h"
#include "core/clientfiles.h"
#include "core/filewrite.h"
#include "core/fsidentity.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/settingswrite.h"
#include "core/writecause.h"
#include "core/writereport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <memory>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// A version file is a few lines; anything larger is not one.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;
// The "refused" key of a saved switch whose stored pair the switch refused without one of the two
// codes kept as they are (60093, 60094): a login that ended in a challenge, "not logged in" or a
// stale nonce.
constexpr int kRefusedWithoutCode = -1;

std::mutex instanceMutex;
std::shared_ptr<CLocalConfig> instance;
QString programDirOverride;

// A settings object reads its file when it is made: as the user the path gives, so a root run reads
// through a link in a user's folder only what that user could read.
// Only a regular file is read: a pipe or a device at the name would hold the start for ever, and a
// folder reads as an empty file.
QSettings *openIni(const QString &path)
{
    const fsidentity::ScopedIdentity as(path);
    struct stat st {};
    const bool other = as.ok() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
    if (other)
        ZLOG_WARN(path.toStdString() << " is not a regular file: not read");
    auto *settings = new QSettings(as.ok() && !other ? path : QString(), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

bool existsAs(const QString &path)
{
    const fsidentity::ScopedIdentity as(path);
    return as.ok() && QFileInfo::exists(path);
}

// How localconf.ini stands at start-up.
enum class FileState { Missing, Readable, Unreadable };

// Opens the file as the settings object will read it. A file that exists but cannot be opened is told
// from a missing one, since the defaults written for a missing one would replace the operator's list.
// localconf.ini holds the switches' password hashes: nobody but its owner may read it, so the mode of a
// readable one is narrowed on the descriptor (never through a link, never by name).
FileState openPrivate(const QString &path, int *reason)
{
    // Opened as the reads in users' folders are: as the path's user, a regular file only, without waiting.
    // A folder would read as a file without a line (an empty list, saved over); a pipe or a device would
    // hold the start.
    const int fd = CFileWrite::openRead(path);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return FileState::Missing;
        *reason = error;
        return FileState::Unreadable;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {}, link {};
    {
        const fsidentity::ScopedIdentity as(path);
        if (as.ok() && ::fstat(fd, &st) == 0 && (st.st_mode & 077) && ::lstat(name.constData(), &link) == 0
            && link.st_dev == st.st_dev && link.st_ino == st.st_ino)
            ::fchmod(fd, 0600);
    }
    ::close(fd);
    return FileState::Readable;
}

} // namespace

QString CLocalConfig::getLocalConfError() const
{
    // Made when asked: the object is made before the application's language is loaded.
    if (localConfError == 0)
        return QString();
    return localConfError == EINVAL ? QCoreApplication::translate("CLocalConfig", "不是普通文件")
                                    : writecause::text(localConfError);
}

std::shared_ptr<CLocalConfig> CLocalConfig::getInstance()
{
    // Always under the mutex: an unlocked first test of a shared_ptr is a data race.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance) {
        const QString dir =
            programDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : programDirOverride;
        instance = std::make_shared<CLocalConfig>(dir);
    }
    return instance;
}

void CLocalConfig::setProgramDir(const QString &dir)
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    programDirOverride = dir;
}

CLocalConfig::CLocalConfig(const QString &programDir)
    : programDir(programDir)
{
    QDir dir(programDir);
    if (dir.cdUp()) {
        rootDir = dir.absolutePath();
        qDebug() << "root dir: " << rootDir;
    } else {
        qDebug() << "get root dir failed ";
    }
    const clientfiles::Choice files = clientfiles::current();
    ownsRoot = files.ownsRoot;
    ownUsable = files.usable();
    ownDir = clientfiles::settingsFolder(rootDir);
    workDir = clientfiles::workFolder();
    initConfig();
}

CLocalConfig::~CLocalConfig()
{
    // Deleting a QSettings writes what is still pending.
    delete localConf;
    delete langConf;
    delete userLangConf;
    delete versionConf;
}

void CLocalConfig::initConfig()
{
    const QString localPath = localConfPath();
    const QString langPath = rootDir + "/" + "lang.ini";
    const QString versionPath = programDir + "/" + "version.ini";
    versionConf = openIni(versionPath);

    if (!ownUsable) {
        // Nothing is read from a folder that is not the account's own, nor saved anywhere else: the
        // operator is told at start. The root's lang.ini still gives the brand and the language.
        localConf = new QSettings(QString(), QSettings::IniFormat);
        userLangConf = new QSettings(QString(), QSettings::IniFormat);
        langConf = openIni(langPath);
        return;
    }

    const FileState localState = openPrivate(localPath, &localConfError);
    localConf = openIni(localPath);
    if (localState == FileState::Readable && localConf->status() == QSettings::AccessError)
        localConfError = EACCES;
    if (localConfError != 0) {
        ZLOG_ERROR("localconf.ini cannot be read: "
                   << (localConfError == EINVAL ? std::string("not a regular file")
                                                : qt_error_string(localConfError).toStdString())
                   << "; the saved switch list is not loaded and the file is not saved over until the client ends");
    } else if (localState == FileState::Missing) {
        qWarning() << "config file does not exist, generate ini first";
        WriteFailure failure;
        const bool written = rewriteIni(localConf, localPath, CFileWrite::OwnerOnly, [](QSettings &conf) {
            conf.setValue("Login/user", "root");
            conf.setValue("Login/passwd", "Wm730918");
            conf.setValue("Login/auto", 0);
            conf.setValue("Login/lang", 1);
        }, &failure);
        reportLocalConfWrite(written, failure, SwListSave::Change);
    }

    const bool langExists = existsAs(langPath);
    langConf = openIni(langPath);
    if (langExists && langConf->status() != QSettings::NoError)
        ZLOG_WARN("lang.ini cannot be read: the default language and brand are used");
    if (!ownsRoot) {
        // The root's lang.ini is the administrator's: a missing one is not made here (its defaults stay
        // in memory), and the account's language goes to a file of its own.
        userLangConf = openIni(ownDir + "/" + "lang.ini");
        return;
    }
    if (!langExists) {
        qWarning() << "config file does not exist, generate ini first";
        rewriteIni(langConf, langPath, CFileWrite::KeepMode, [](QSettings &conf) {
            conf.setValue("LANGUAGE", "en-us");
            conf.setValue("PDT_TYPE", "NonBrand");
            conf.setValue("UPDATE_HOST", "");
            conf.setValue("UPDATE_PUBKEY", "");
        });
    }
}

bool CLocalConfig::rewriteIni(QSettings *&conf, const QString &path, CFileWrite::Access access,
                              const std::function<void(QSettings &)> &edit, WriteFailure *failure)
{
    // QSettings writes a settings file through QSaveFile, which on a full disk can put a short file
    // in place of the old one and report no error. So the new content goes to a QSettings object of
    // its own on a temporary file, which is checked before it replaces the file; conf is changed only
    // by a write that succeeded, and never writes anything itself.
    CSettingsWrite write(path, access);
    if (!write.begin()) {
        ZLOG_ERROR(QFileInfo(path).fileName().toStdString()
                   << " could not be written: " << write.errorString().toStdString());
        if (failure)
            *failure = {write.errorCode(), write.errorString()};
        return false;
    }
    auto *next = openIni(write.tempPath());
    const QStringList keys = conf->allKeys();
    for (const QString &key : keys)
        next->setValue(key, conf->value(key));
    edit(*next);
    if (!write.commit(*next)) {
        ZLOG_ERROR(QFileInfo(path).fileName().toStdString()
                   << " could not be written: " << write.errorString().toStdString());
        if (failure)
            *failure = {write.errorCode(), write.errorString()};
        delete next;
        return false;
    }
    // The object in use reads the file itself, as other settings objects on that path do.
    delete next;
    delete conf;
    conf = openIni(path);
    return true;
}

void CLocalConfig::reportLocalConfWrite(bool written, const WriteFailure &failure, SwListSave save)
{
    const QString path = localConfPath();
    if (written) {
        writereport::succeeded(path);
        return;
    }
    if (save == SwListSave::CallerTells) {
        writereport::firstFailure(path);
        return;
    }
    writereport::failed(path, [path, failure, save] {
        const QString reason = writecause::text(failure.error, failure.text);
        if (save == SwListSave::BeforeLogins)
            return QCoreApplication::translate("CLocalConfig",
                                               "设备列表无法保存到 %1：%2。在能够保存之前，客户端不会自动登录已保存的"
                                               "交换机，请在各行输入用户名和密码登录。")
                .arg(path, reason);
        return QCoreApplication::translate("CLocalConfig",
                                           "无法保存设备列表到 %1：%2。能够保存后会自动写入；在此之前退出客户端，"
                                           "下次启动时不会有本次的更改。")
            .arg(path, reason);
    });
}

int CLocalConfig::getLanguage(QString &language, QString &pdtType)
{
    std::lock_guard<std::mutex> lock(langMutex);
    if (ownsRoot) {
        language = langConf->value("LANGUAGE").toString();
        pdtType = langConf->value("PDT_TYPE").toString();
        return 0;
    }
    // The root's defaults, as a lang.ini made for a missing one would give them.
    language = userLangConf->value("LANGUAGE").toString();
    if (language.isEmpty())
        language = langConf->value("LANGUAGE", QStringLiteral("en-us")).toString();
    pdtType = langConf->value("PDT_TYPE", QStringLiteral("NonBrand")).toString();
    return 0;
}

QString CLocalConfig::storedLanguage(const QString &rootDir)
{
    const clientfiles::Choice files = clientfiles::current();
    // What getLanguage() reads, with its defaults: a missing lang.ini in a root the account owns is made
    // with "en-us"; a missing key there is no language; the root's file of another account's root gives
    // "en-us" for a missing key or file.
    const auto read = [](const QString &path, const QString &noFile, const QString &noKey) {
        if (!existsAs(path))
            return noFile;
        const std::unique_ptr<QSettings> conf(openIni(path));
        return conf->value("LANGUAGE", noKey).toString();
    };
    const QString rootLang = rootDir + QStringLiteral("/lang.ini");
    const QString english = QStringLiteral("en-us");
    if (files.ownsRoot)
        return read(rootLang, english, QString());
    const QString own = files.usable() ? read(files.folder + QStringLiteral("/lang.ini"), QString(), QString()) : QString();
    return own.isEmpty() ? read(rootLang, english, english) : own;
}

int CLocalConfig::setLanguage(QString language)
{
    std::lock_guard<std::mutex> lock(langMutex);
    if (!ownUsable)
        return RC_CLIENT;
    QSettings *&conf = ownsRoot ? langConf : userLangConf;
    const QString path = ownDir + "/" + "lang.ini";
    WriteFailure failure;
    // The account's own lang.ini is its owner's alone, as every file of its folder.
    const CFileWrite::Access access = ownsRoot ? CFileWrite::KeepMode : CFileWrite::OwnerOnly;
    const bool written = rewriteIni(conf, path, access,
                                    [&language](QSettings &next) { next.setValue("LANGUAGE", language); }, &failure);
    if (written) {
        writereport::succeeded(path);
        return 0;
    }
    writereport::failed(path, [path, failure] {
        return QCoreApplication::translate("CLocalConfig", "语言设置无法保存到 %1：%2。下次启动将使用原来的语言。")
            .arg(path, writecause::text(failure.error, failure.text));
    });
    return RC_CLIENT;
}

int CLocalConfig::getBrandInfo(QString &icon, QString &logo, QString &rights)
{
    std::lock_guard<std::mutex> lock(langMutex);
    icon = langConf->value("ICON").toString();
    logo = langConf->value("LOGO").toString();
    rights = langConf->value("COPYRIGHTS").toString();
    return 0;
}

int CLocalConfig::getUpdateInfo(QString &host, QString &publicKey)
{
    std::lock_guard<std::mutex> lock(langMutex);
    host = langConf->value("UPDATE_HOST").toString().trimmed();
    publicKey = langConf->value("UPDATE_PUBKEY").toString().trimmed();
    return 0;
}

int CLocalConfig::getVersionInfo(QString key, QString &value)
{
    value = versionConf->value(key).toString();
    if (!value.isEmpty())
        return 0;

    // A pipe at the name would hold the window for ever: only a regular file is read.
    QByteArray bytes;
    int error = 0;
    if (!CFileWrite::readFile(programDir + "/" + "version.ini", kMaxVersionFileBytes, &bytes, &error)) {
        if (error != ENOENT)
            return RC_FILE_UNREADABLE;
        qWarning() << "version config file does not exist";
        return RC_FILE;
    }
    QTextStream in(&bytes, QIODevice::ReadOnly | QIODevice::Text);
    in.setCodec("UTF-8");
    value = colonLineValue(in, key);
    return 0;
}

QString CLocalConfig::colonLineValue(QTextStream &lines, const QString &key)
{
    while (!lines.atEnd()) {
        const QString line = lines.readLine();
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

int CLocalConfig::loadSwList(std::vector<ADDED_DEVICE_S> &list)
{
    // A save replaces the settings object.
    std::lock_guard<std::mutex> lock(swListFileMutex);
    const int size = localConf->beginReadArray("SwList");
    for (int i = 0; i < size; ++i) {
        localConf->setArrayIndex(i);
        ADDED_DEVICE_S dev;
        dev.auth.username = localConf->value("user").toString().toStdString();
        dev.auth.password = localConf->value("passwd").toString().toStdString();
        dev.auth.nonce = localConf->value("auth").toString().toStdString();
        // A pair the switch refused (or a lock-out of this computer) stays refused across starts: no
        // pass sends it again until the operator types a login. Older files lack the key.
        // A refusal that came without a code is kept as one; so is any mark this version does not read
        // (another number, a text, a list), rather than send a pair that may have been refused. Only an
        // absent or empty key, or 0, says none.
        const QVariant mark = localConf->value("refused");
        const bool isText = mark.userType() == QMetaType::QString;
        const bool unmarked = !localConf->contains("refused")
            || (isText && (mark.toString().isEmpty() || mark.toString() == QLatin1String("0")));
        if (unmarked) {
            dev.auth.loginState = 0;
        } else {
            const int refused = isText ? mark.toString().toInt() : 0;
            dev.auth.loginState = 2;
            dev.auth.refusal = refused == RC_WRONG_PASSWORD || refused == RC_LOCKED ? refused : 0;
        }
        dev.devName = localConf->value("devname").toString().toStdString();
        dev.dev.name = localConf->value("name").toString().toStdString();
        dev.dev.ip = localConf->value("IP").toString().toStdString();
        dev.dev.model = localConf->value("model").toString().toStdString();
        dev.dev.serial = localConf->value("SN").toString().toStdString();
        dev.dev.mac = localConf->value("MAC").toString().toStdString();
        dev.pairFromFile = true;
        list.push_back(dev);
    }
    localConf->endArray();
    return 0;
}

int CLocalConfig::saveSwList(std::vector<ADDED_DEVICE_S> list, SwListSave save, WriteCause *cause)
{
    // Held across the test and the write: an import cannot land between them and be overwritten.
    std::lock_guard<std::mutex> lock(swListFileMutex);
    if (configReplaced) {
        // The next status pass would otherwise put the old list over the imported file; nor is a list
        // that could not be written before written now.
        ZLOG_WARN("switch list not saved: an imported configuration waits for the restart");
        swListPending = false;
        return 0;
    }
    if (localConfError != 0) {
        // The list in memory did not come from the file: saved, it would replace the operator's list.
        ZLOG_WARN("switch list not saved: localconf.ini could not be read at start-up");
        if (cause)
            *cause = {0, getLocalConfError(), true};
        return RC_CLIENT;
    }
    if (!ownUsable) {
        // Told at start: the account's folder cannot be used, and nothing is saved elsewhere.
        ZLOG_WARN("switch list not saved: the client's own folder cannot be used");
        if (cause)
            *cause = {0, clientfiles::current().reason(), true};
        return RC_CLIENT;
    }
    WriteFailure failure;
    const bool saved = rewriteIni(localConf, localConfPath(), CFileWrite::OwnerOnly,
                                  [&list](QSettings &conf) {
        conf.remove("SwList");
        conf.beginWriteArray("SwList");
        for (size_t i = 0; i < list.size(); ++i) {
            const ADDED_DEVICE_S &dev = list[i];
            conf.setArrayIndex(int(i));
            conf.setValue("user", QString::fromStdString(dev.auth.username));
            conf.setValue("passwd", QString::fromStdString(dev.auth.password));
            conf.setValue("auth", QString::fromStdString(dev.auth.nonce));
            conf.setValue("devname", QString::fromUtf8(dev.devName.c_str()));
            conf.setValue("name", QString::fromStdString(dev.dev.name));
            conf.setValue("MAC", QString::fromStdString(dev.dev.mac));
            conf.setValue("IP", QString::fromStdString(dev.dev.ip));
            conf.setValue("model", QString::fromStdString(dev.dev.model));
            conf.setValue("SN", QString::fromStdString(dev.dev.serial));
            if (dev.auth.loginState == 2)
                conf.setValue("refused", dev.auth.refusal == RC_WRONG_PASSWORD || dev.auth.refusal == RC_LOCKED
                                             ? dev.auth.refusal
                                             : kRefusedWithoutCode);
        }
        conf.endArray();
    }, &failure);
    if (saved) {
        ++swListWrites;
        if (swListPending.exchange(false))
            ZLOG_INFO("switch list saved again: localconf.ini holds the list in use");
    } else {
        swListPending = true;
        if (cause)
            *cause = failure;
    }
    reportLocalConfWrite(saved, failure, save);
    return saved ? 0 : RC_CLIENT;
}

int CLocalConfig::exportClientConfig(QString zipPath, QString password, QString *cause)
{
    const auto failed = [cause](const QString &why) {
        ZLOG_ERROR("client configuration export failed: " << why.toStdString());
        if (cause)
            *cause = why;
        return RC_CLIENT;
    };
    if (!ownUsable)
        return failed(QCoreApplication::translate("CLocalConfig", "存放客户端文件的文件夹 %1 无法使用").arg(ownDir));
    QByteArray content;
    int readError = 0;
    if (!CFileWrite::readFile(localConfPath(), kClientConfigZipLimit, &content, &readError))
        return failed(QCoreApplication::translate("CLocalConfig", "无法读取 %1：%2")
                          .arg(localConfPath(), readError == EINVAL
                                                    ? QCoreApplication::translate("CLocalConfig", "不是普通文件")
                                                    : writecause::text(readError)));
    QByteArray zip;
    if (packClientConfigZip(content, password, zip) != RC_OK)
        return failed(QCoreApplication::translate("CLocalConfig", "无法压缩配置"));
    // Private like localconf.ini itself: the zip holds every switch's password hash, and its password
    // is only as strong as the operator chose. Made afresh, never through a link left at that name: the
    // caller renames it over the file the operator chose.
    QString error;
    int writeError = 0;
    if (!CFileWrite::writeFresh(zipPath, zip, &error, CFileWrite::OwnerOnly, &writeError)) {
        ZLOG_ERROR("client configuration export: " << zipPath.toStdString() << " cannot be written: "
                                                   << error.toStdString());
        if (cause)
            *cause = writecause::text(writeError, error);
        return RC_CLIENT;
    }
    return RC_OK;
}

int CLocalConfig::importClientConfig(QString zipPath, QString password)
{
    QByteArray zip;
    // Read as the user the path gives: a root run takes nothing through a link it could not. Only a
    // regular file is read: a pipe swapped in after the choice would hold the client.
    int error = 0;
    if (!CFileWrite::readFile(zipPath, kClientConfigZipLimit, &zip, &error))
        return error == ENOENT ? RC_FILE : RC_NOT_ZIP;
    QByteArray content;
    const int unpacked = unpackClientConfigZip(zip, password, content);
    if (unpacked != RC_OK)
        return unpacked;

    // Written beside the old file and renamed over it: a failure leaves the old file whole. No save
    // of the switch list runs meanwhile, and none writes after it.
    std::lock_guard<std::mutex> lock(swListFileMutex);
    if (!ownUsable) {
        ZLOG_ERROR("the imported configuration is not written: the client's own folder cannot be used");
        return RC_CLIENT;
    }
    CFileWrite out(localConfPath(), CFileWrite::OwnerOnly);
    if (!out.open() || out.write(content) != content.size() || !out.flush()) {
        ZLOG_ERROR("the imported configuration could not be written: " << out.errorString().toStdString());
        return RC_CLIENT;
    }
    if (!out.commit()) {
        ZLOG_ERROR("localconf.ini could not be replaced by the imported configuration: "
                   << out.errorString().toStdString());
        return RC_FILE_REPLACE;
    }
    configReplaced = true;
    // The imported file stands: the list in memory is no longer the one to write.
    swListPending = false;
    ZLOG_INFO("client configuration imported from " << zipPath.toStdString());
    return RC_OK;
}
