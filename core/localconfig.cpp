// The client's own settings files: localconf.ini and lang.ini in the installation root, version.ini
// in the program folder, and the export and import of localconf.ini as a zip.
#include "core/localconfig.h"

#include "core/clientconfigzip.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace {

std::mutex instanceMutex;
std::shared_ptr<CLocalConfig> instance;
QString programDirOverride;

QSettings *openIni(const QString &path)
{
    auto *settings = new QSettings(path, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// localconf.ini holds the switches' password hashes: nobody but its owner may read it.
void makePrivate(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFileInfo::exists(path) && (QFile::permissions(path) & others))
        QFile::setPermissions(path, ownerOnly);
}

} // namespace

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
    initConfig();
}

CLocalConfig::~CLocalConfig()
{
    // Deleting a QSettings writes what is still pending.
    delete localConf;
    delete langConf;
    delete versionConf;
}

void CLocalConfig::initConfig()
{
    const QString localPath = rootDir + "/" + "localconf.ini";
    const QString langPath = rootDir + "/" + "lang.ini";
    const QString versionPath = programDir + "/" + "version.ini";

    const bool localExists = QFileInfo::exists(localPath);
    if (!localExists) {
        // Created empty and private first: the atomic rewrite keeps the mode of the file it replaces.
        QFile file(localPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.setPermissions(ownerOnly);
            file.close();
        }
    }
    localConf = openIni(localPath);
    if (!localExists) {
        qWarning() << "config file does not exist, generate ini first";
        localConf->setValue("Login/user", "root");
        localConf->setValue("Login/passwd", "Wm730918");
        localConf->setValue("Login/auto", 0);
        localConf->setValue("Login/lang", 1);
        syncLocalConf();
    } else {
        makePrivate(localPath);
    }

    const bool langExists = QFileInfo::exists(langPath);
    langConf = openIni(langPath);
    if (!langExists) {
        qWarning() << "config file does not exist, generate ini first";
        setLanguage("en-us");
        langConf->setValue("PDT_TYPE", "NonBrand");
        langConf->setValue("UPDATE_HOST", "");
        langConf->setValue("UPDATE_PUBKEY", "");
        langConf->sync();
    }

    versionConf = openIni(versionPath);
}

// True when the file at path holds exactly the keys and values of settings. Read through a name
// of its own (a hard link), since QSettings shares what it has read between objects on one path.
static bool fileHoldsSettings(const QString &path, const QSettings &settings)
{
    static std::atomic<unsigned> probes{0};
    const QString probe = path + ".check." + QString::number(QCoreApplication::applicationPid()) + "."
        + QString::number(probes.fetch_add(1));
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(probe).constData()) != 0)
        return false;
    bool same = true;
    {
        QSettings written(probe, QSettings::IniFormat);
        written.setIniCodec("UTF-8");
        const QStringList keys = settings.allKeys();
        same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
        for (int i = 0; same && i < keys.size(); ++i)
            same = written.value(keys[i]).toString() == settings.value(keys[i]).toString();
    }
    QFile::remove(probe);
    return same;
}

bool CLocalConfig::syncLocalConf()
{
    // QSettings writes a temporary file and renames it over the old one, but it also renames a file
    // whose last part could not be written. The old file is kept under a second name until the new
    // one has been read back whole, and put back otherwise.
    const QString path = localConf->fileName();
    const QByteArray target = QFile::encodeName(path);
    const QByteArray kept = QFile::encodeName(path + ".old");
    ::unlink(kept.constData());
    const bool haveOld = ::link(target.constData(), kept.constData()) == 0;
    localConf->sync();
    const bool ok = localConf->status() == QSettings::NoError && fileHoldsSettings(path, *localConf);
    if (!ok) {
        ZLOG_ERROR("localconf.ini could not be written, status " << int(localConf->status()));
        if (haveOld)
            ::rename(kept.constData(), target.constData());
    } else if (haveOld) {
        ::unlink(kept.constData());
    }
    makePrivate(path);
    return ok;
}

int CLocalConfig::getLanguage(QString &language, QString &pdtType)
{
    language = langConf->value("LANGUAGE").toString();
    pdtType = langConf->value("PDT_TYPE").toString();
    return 0;
}

int CLocalConfig::setLanguage(QString language)
{
    langConf->setValue("LANGUAGE", language);
    langConf->sync();
    return 0;
}

int CLocalConfig::getBrandInfo(QString &icon, QString &logo, QString &rights)
{
    icon = langConf->value("ICON").toString();
    logo = langConf->value("LOGO").toString();
    rights = langConf->value("COPYRIGHTS").toString();
    return 0;
}

int CLocalConfig::getUpdateInfo(QString &host, QString &publicKey)
{
    host = langConf->value("UPDATE_HOST").toString().trimmed();
    publicKey = langConf->value("UPDATE_PUBKEY").toString().trimmed();
    return 0;
}

int CLocalConfig::getVersionInfo(QString key, QString &value)
{
    value = versionConf->value(key).toString();
    if (!value.isEmpty())
        return 0;

    QFile file(programDir + "/" + "version.ini");
    if (!file.exists()) {
        qWarning() << "version config file does not exist";
        return RC_FILE;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return RC_FILE_UNREADABLE;
    QTextStream in(&file);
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
    const int size = localConf->beginReadArray("SwList");
    for (int i = 0; i < size; ++i) {
        localConf->setArrayIndex(i);
        ADDED_DEVICE_S dev;
        dev.auth.username = localConf->value("user").toString().toStdString();
        dev.auth.password = localConf->value("passwd").toString().toStdString();
        dev.auth.nonce = localConf->value("auth").toString().toStdString();
        dev.auth.loginState = 0;
        dev.devName = localConf->value("devname").toString().toStdString();
        dev.dev.name = localConf->value("name").toString().toStdString();
        dev.dev.ip = localConf->value("IP").toString().toStdString();
        dev.dev.model = localConf->value("model").toString().toStdString();
        dev.dev.serial = localConf->value("SN").toString().toStdString();
        dev.dev.mac = localConf->value("MAC").toString().toStdString();
        list.push_back(dev);
    }
    localConf->endArray();
    return 0;
}

int CLocalConfig::saveSwList(std::vector<ADDED_DEVICE_S> list)
{
    // Held across the test and the write: an import cannot land between them and be overwritten.
    std::lock_guard<std::mutex> lock(swListFileMutex);
    if (configReplaced) {
        // The next status pass would otherwise put the old list over the imported file.
        ZLOG_WARN("switch list not saved: an imported configuration waits for the restart");
        return 0;
    }
    localConf->remove("SwList");
    localConf->beginWriteArray("SwList");
    for (size_t i = 0; i < list.size(); ++i) {
        const ADDED_DEVICE_S &dev = list[i];
        localConf->setArrayIndex(int(i));
        localConf->setValue("user", QString::fromStdString(dev.auth.username));
        localConf->setValue("passwd", QString::fromStdString(dev.auth.password));
        localConf->setValue("auth", QString::fromStdString(dev.auth.nonce));
        localConf->setValue("devname", QString::fromUtf8(dev.devName.c_str()));
        localConf->setValue("name", QString::fromStdString(dev.dev.name));
        localConf->setValue("MAC", QString::fromStdString(dev.dev.mac));
        localConf->setValue("IP", QString::fromStdString(dev.dev.ip));
        localConf->setValue("model", QString::fromStdString(dev.dev.model));
        localConf->setValue("SN", QString::fromStdString(dev.dev.serial));
    }
    localConf->endArray();
    return syncLocalConf() ? 0 : RC_CLIENT;
}

int CLocalConfig::exportClientConfig(QString zipPath, QString password)
{
    QFile source(rootDir + "/" + "localconf.ini");
    if (!source.exists() || !source.open(QIODevice::ReadOnly))
        return RC_CLIENT;
    const QByteArray content = source.readAll();
    source.close();
    QByteArray zip;
    if (packClientConfigZip(content, password, zip) != RC_OK)
        return RC_CLIENT;
    QSaveFile out(zipPath);
    if (!out.open(QIODevice::WriteOnly))
        return RC_CLIENT;
    if (out.write(zip) != zip.size()) {
        out.cancelWriting();
        return RC_CLIENT;
    }
    return out.commit() ? RC_OK : RC_CLIENT;
}

int CLocalConfig::importClientConfig(QString zipPath, QString password)
{
    const QFileInfo zipInfo(zipPath);
    if (!zipInfo.exists())
        return RC_FILE;
    if (!zipInfo.isFile() || zipInfo.size() > kClientConfigZipLimit)
        return RC_NOT_ZIP;
    QFile zipFile(zipPath);
    if (!zipFile.open(QIODevice::ReadOnly))
        return RC_NOT_ZIP;
    const QByteArray zip = zipFile.readAll();
    zipFile.close();
    QByteArray content;
    const int unpacked = unpackClientConfigZip(zip, password, content);
    if (unpacked != RC_OK)
        return unpacked;

    // Written beside the old file and renamed over it: a failure leaves the old file whole. No save
    // of the switch list runs meanwhile, and none writes after it.
    std::lock_guard<std::mutex> lock(swListFileMutex);
    QSaveFile out(rootDir + "/" + "localconf.ini");
    if (!out.open(QIODevice::WriteOnly))
        return RC_CLIENT;
    out.setPermissions(ownerOnly);
    if (out.write(content) != content.size()) {
        out.cancelWriting();
        return RC_CLIENT;
    }
    if (!out.commit()) {
        ZLOG_ERROR("localconf.ini could not be replaced by the imported configuration");
        return RC_FILE_REPLACE;
    }
    configReplaced = true;
    ZLOG_INFO("client configuration imported from " << zipPath.toStdString());
    return RC_OK;
}
