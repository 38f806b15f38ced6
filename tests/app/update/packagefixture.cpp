/*
 * Builds zip packages for the update tests and signs them. writeZip writes each ZipEntrySpec as
 * its own entry, keeping the Unix mode. packageEntries gives the standard layout, which a test
 * then extends. SigningKey holds an Ed25519 key made at construction; it exports the public half
 * and signs SHA-256 digests.
 */
#include "packagefixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCryptographicHash>
#include <QDateTime>

#include <openssl/evp.h>

bool writeZip(const QString &path, const QList<ZipEntrySpec> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntrySpec &entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.dateTime = QDateTime::currentDateTime();
        // Unix hosts keep st_mode in the top 16 bits, so 0100755 is stored as 0100755 << 16.
        // Symlink and fifo modes go through the same way, which is how tests make special entries.
        info.externalAttr = quint32(entry.mode) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        file.write(entry.data);
        file.close();
        // Write errors are only reported by close, so the error is checked after close.
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    // Closing writes the central directory, and that can fail too.
    return zip.getZipError() == 0;
}

QList<ZipEntrySpec> packageEntries(const QString &top, const QString &version, const QList<ZipEntrySpec> &extra)
{
    // Folders come before their files, and extras are appended last, so a bad extra is read after
    // every good entry.
    QList<ZipEntrySpec> entries{
        {top + "/", QByteArray(), S_IFDIR | 0755},
        {top + "/version.ini", "Client version: " + version.toUtf8() + "\nExterior version: " + version.toUtf8() + "\n"},
        {top + "/" + version + "/", QByteArray(), S_IFDIR | 0755},
        {top + "/" + version + "/zarn", "#!/bin/sh\necho " + version.toUtf8() + "\n", S_IFREG | 0755},
        {top + "/" + version + "/zarn-capture", "#!/bin/sh\nexit 0\n", S_IFREG | 0755},
        {top + "/" + version + "/version.ini", "Client version: " + version.toUtf8() + "\n"},
    };
    for (const ZipEntrySpec &e : extra)
        entries.append(e);
    return entries;
}

SigningKey::SigningKey()
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key = key;
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QString SigningKey::publicBase64() const
{
    // An Ed25519 public key is 32 bytes, and len is set to the length actually written.
    unsigned char raw[32];
    size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_key), raw, &len);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(raw), int(len)).toBase64());
}

QString SigningKey::signDigestOf(const QByteArray &bytes) const
{
    // The 32-byte digest is what gets signed, not the bytes, so a verifier must hash the bytes
    // before checking.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // An Ed25519 signature is 64 bytes.
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key));
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()));
    EVP_MD_CTX_free(ctx);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(sig), int(len)).toBase64());
}

QString SigningKey::sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
