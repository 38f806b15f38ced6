// The client-configuration zip: one password-protected "localconf.ini" entry, packed and unpacked in memory.
#pragma once

#include "core/resultcode.h"

#include <QByteArray>
#include <QString>

// The largest configuration entry or zip file taken in: far beyond any real localconf.ini, and it keeps
// a crafted archive from filling the memory.
constexpr qint64 kClientConfigZipLimit = 16 * 1024 * 1024;

// Packs content as the entry "localconf.ini" (deflate, traditional password encryption with the
// password in UTF-8, even an empty one) into zip. 0 or RC_CLIENT.
int packClientConfigZip(const QByteArray &content, const QString &password, QByteArray &zip);

// Takes the first entry whose name has the suffix "ini" (case-sensitive) out of the zip's bytes and
// returns it in content only when it was read whole, its CRC matched and it reads as INI text.
// 0, RC_FILE_UNREADABLE, RC_NOT_ZIP or RC_NO_INI. Touches no file.
int unpackClientConfigZip(const QByteArray &zip, const QString &password, QByteArray &content);

// True when text has the shape of an INI file: no NUL byte, valid UTF-8, and every line blank, a
// comment (";" or "#"), a "[section]" or a "key=value" line.
bool looksLikeIniText(const QByteArray &text);
