// Packing and unpacking the client-configuration zip in memory with QuaZip.
#include "core/clientconfigzip.h"

#include <QBuffer>
#include <QDateTime>
#include <QTextCodec>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace {

const char kEntryName[] = "localconf.ini";

bool hasIniSuffix(const QString &name)
{
    const int dot = name.lastIndexOf('.');
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("ini");
}

} // namespace

int packClientConfigZip(const QByteArray &content, const QString &password, QByteArray &zip)
{
    zip.clear();
    QBuffer buffer(&zip);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdCreate))
        return RC_CLIENT;
    const QByteArray secret = password.toUtf8();
    QuaZipFile entry(&archive);
    QuaZipNewInfo info(kEntryName);
    info.dateTime = QDateTime::currentDateTime();
    // The entry is written with a data descriptor, so zip readers check the last byte of the encryption
    // header against the high byte of the entry's DOS time: made from that time, other tools accept the
    // password too (QuaZip's own reader does not look at it).
    const QTime t = info.dateTime.time();
    const quint32 dosTime = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    const quint32 crc = dosTime << 16;
    if (!entry.open(QIODevice::WriteOnly, info, secret.constData(), crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION, false,
                    -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)) {
        archive.close();
        zip.clear();
        return RC_CLIENT;
    }
    const bool written = entry.write(content) == content.size();
    entry.close();
    const bool entryOk = written && entry.getZipError() == ZIP_OK;
    archive.close();
    if (!entryOk || archive.getZipError() != ZIP_OK) {
        zip.clear();
        return RC_CLIENT;
    }
    return RC_OK;
}

int unpackClientConfigZip(const QByteArray &zip, const QString &password, QByteArray &content)
{
    content.clear();
    QByteArray bytes = zip;
    QBuffer buffer(&bytes);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdUnzip))
        return RC_NOT_ZIP;
    bool found = false;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        if (hasIniSuffix(archive.getCurrentFileName())) {
            found = true;
            break;
        }
    }
    if (!found) {
        archive.close();
        return RC_NO_INI;
    }
    const QByteArray secret = password.toUtf8();
    QuaZipFile entry(&archive);
    if (!entry.open(QIODevice::ReadOnly, secret.constData()) || entry.getZipError() != UNZ_OK) {
        archive.close();
        return RC_FILE_UNREADABLE;
    }
    QByteArray data;
    bool ok = true;
    char chunk[16384];
    for (;;) {
        const qint64 n = entry.read(chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > kClientConfigZipLimit) {
            ok = false;
            break;
        }
        data.append(chunk, int(n));
    }
    // Closing an entry that was read to its end checks its CRC: a wrong password that got past the
    // header check, or a damaged archive, shows up here.
    ok = ok && entry.atEnd() && data.size() == entry.usize();
    entry.close();
    ok = ok && entry.getZipError() == UNZ_OK;
    archive.close();
    if (!ok || data.isEmpty() || !looksLikeIniText(data))
        return RC_FILE_UNREADABLE;
    content = data;
    return RC_OK;
}

bool looksLikeIniText(const QByteArray &text)
{
    if (text.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0)
        return false;
    const QStringList lines = decoded.split('\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
            continue;
        if (line.indexOf('=') > 0)
            continue;
        return false;
    }
    return true;
}
