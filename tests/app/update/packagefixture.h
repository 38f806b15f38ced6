// Update packages for tests: zip archives built entry by entry (with Unix modes, links included),
// and an Ed25519 key that signs their digests as the update server's owner would.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

struct ZipEntrySpec
{
    QString name;
    QByteArray data;
    unsigned mode = S_IFREG | 0644; // type and permission bits, stored as a Unix host would
};

// Writes the entries, in order, to a new archive at path.
bool writeZip(const QString &path, const QList<ZipEntrySpec> &entries);

// A package laid out as the server ships it: top/version.ini naming version, top/<version>/zarn and
// top/<version>/zarn-capture (mode 0755) with its own version.ini, and extra entries under top.
QList<ZipEntrySpec> packageEntries(const QString &top, const QString &version,
                                   const QList<ZipEntrySpec> &extra = {});

class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    // The raw 32-byte public key, base64: the form lang.ini holds.
    QString publicBase64() const;
    // base64 signature of the SHA-256 digest of bytes.
    QString signDigestOf(const QByteArray &bytes) const;
    static QString sha256Hex(const QByteArray &bytes);

private:
    void *m_key = nullptr;
};
