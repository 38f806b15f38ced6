// The brand's pictures that lang.ini names, read as lang.ini's owner.
#include "app/brandpicture.h"

#include "core/filewrite.h"
#include "core/fsidentity.h"
#include "core/localconfig.h"

#include <QByteArray>
#include <QFile>

#include <sys/stat.h>

namespace brandpicture {

namespace {

// An icon or a logo; far above the shipped ones.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;

bool readAsChooser(const QString &path, const QString &langIni, QByteArray *bytes)
{
    if (!fsidentity::active())
        return CFileWrite::readFile(path, kMaxPictureBytes, bytes);
    // lang.ini is read through a link as QSettings reads it: the file's owner is who wrote the path.
    struct stat chooser {};
    if (::stat(QFile::encodeName(langIni).constData(), &chooser) != 0)
        return false;
    if (chooser.st_uid == 0)
        return CFileWrite::readFile(path, kMaxPictureBytes, bytes);
    // The read takes the identity the picture's path gives: in root's folders, none (the owner's in force
    // stays), in the owner's own, the owner's. A third user's folder would lend that user's rights.
    const fsidentity::Identity owner = fsidentity::forUser(chooser.st_uid, chooser.st_gid);
    const fsidentity::Identity place = fsidentity::forPath(path);
    if (!place.isRoot() && place.uid != owner.uid)
        return false;
    const fsidentity::ScopedIdentity as(owner);
    return as.ok() && CFileWrite::readFile(path, kMaxPictureBytes, bytes);
}

} // namespace

QPixmap load(const QString &path, const QString &builtIn)
{
    QPixmap picture;
    QByteArray bytes;
    const QString langIni = CLocalConfig::getInstance()->getRootDir() + QStringLiteral("/lang.ini");
    if (!path.isEmpty() && readAsChooser(path, langIni, &bytes))
        picture.loadFromData(bytes);
    if (picture.isNull())
        picture.load(builtIn);
    return picture;
}

} // namespace brandpicture
