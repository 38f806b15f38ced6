// The client-configuration zip: one password-protected "localconf.ini" entry, packed and unpacked in memory.
#pragma once

#include <QByteArray>
#include <QString>

// Result codes of the client-configuration export and import.
enum {
    CFGZIP_OK = 0,
    CFGZIP_ERR_WRITE = 60001,      // the configuration cannot be read or the zip / new file cannot be written
    CFGZIP_ERR_NO_FILE = 60201,    // the zip file does not exist
    CFGZIP_ERR_ENTRY = 60203,      // the entry cannot be read with the password, or is empty, damaged or no INI
    CFGZIP_ERR_NOT_ZIP = 60204,    // the file is no zip archive
    CFGZIP_ERR_NO_INI = 60205,     // the archive holds no entry with the suffix "ini"
    CFGZIP_ERR_REPLACE = 60206,    // the configuration file cannot be replaced
};

// The largest configuration entry or zip file taken in: far beyond any real localconf.ini, and it keeps
// a crafted archive from filling the memory.
constexpr qint64 kClientConfigZipLimit = 16 * 1024 * 1024;

// Packs content as the entry "localconf.ini" (deflate, traditional password encryption with the
// password in UTF-8, even an empty one) into zip. 0 or 60001.
int packClientConfigZip(const QByteArray &content, const QString &password, QByteArray &zip);

// Takes the first entry whose name has the suffix "ini" (case-sensitive) out of the zip's bytes and
// returns it in content only when it was read whole, its CRC matched and it reads as INI text.
// 0, 60203, 60204 or 60205. Touches no file.
int unpackClientConfigZip(const QByteArray &zip, const QString &password, QByteArray &content);

// True when text has the shape of an INI file: no NUL byte, valid UTF-8, and every line blank, a
// comment (";" or "#"), a "[section]" or a "key=value" line.
bool looksLikeIniText(const QByteArray &text);
