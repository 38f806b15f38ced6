// SHA-256 and Ed25519 through OpenSSL's EVP interface.
#include "app/update/packageverifier.h"

#include "core/filewrite.h"

#include <QFile>

#include <openssl/evp.h>

#include <unistd.h>

// Owns one OpenSSL digest context for the verifier's lifetime and frees it in its destructor, so
// the header needs no OpenSSL types.
struct PackageVerifier::Digest
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Digest() { EVP_MD_CTX_free(ctx); }
};

PackageVerifier::PackageVerifier() : m_digest(new Digest)
{
    // The first digest is started here, so addData can follow construction directly.
    reset();
}

PackageVerifier::~PackageVerifier() = default;

void PackageVerifier::reset()
{
    // Reinitialises the same context for SHA-256 and drops any bytes added before; reset between
    // packages lets one verifier hash several in turn.
    EVP_DigestInit_ex(m_digest->ctx, EVP_sha256(), nullptr);
}

void PackageVerifier::addData(const char *data, qint64 size)
{
    // A zero or negative size adds nothing; the check comes before the cast to size_t, so a
    // negative size never turns into a huge length.
    if (size > 0)
        EVP_DigestUpdate(m_digest->ctx, data, size_t(size));
}

QByteArray PackageVerifier::finish()
{
    // The buffer is sized for the largest digest, then cut to the length OpenSSL reports (32 for
    // SHA-256); on failure the empty result later fails verify's 32-byte check.
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_digest->ctx, reinterpret_cast<unsigned char *>(out.data()), &length) != 1)
        return QByteArray();
    out.resize(int(length));
    return out;
}

PackageVerifier::Outcome PackageVerifier::verify(const QByteArray &digest, const QString &expectedHex,
                                                 const QString &signatureBase64, const QString &publicKeyBase64)
{
    // The checks run key first, then the offer's fields, then the digest; base64 that fails to
    // decode comes back empty, so a bad key gives NoKey and a bad signature gives NoSignature.
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != 32)
        return NoKey;
    const QByteArray expected = QByteArray::fromHex(expectedHex.trimmed().toLatin1());
    const QByteArray signature = QByteArray::fromBase64(signatureBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (expectedHex.trimmed().isEmpty() || signature.isEmpty())
        return NoSignature;
    // The length test on the text is needed because fromHex skips characters that are not hex:
    // only exactly 64 hex characters decoding to these same 32 bytes pass.
    if (digest.size() != 32 || expected != digest || expectedHex.trimmed().size() != 64)
        return DigestMismatch;

    // A key OpenSSL rejects gives a null pointer and so NoKey.
    EVP_PKEY *pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(key.constData()), 32);
    if (!pkey)
        return NoKey;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // No message digest is named because Ed25519 hashes internally; the signed message is the 32
    // digest bytes, not the file, and any failed step gives BadSignature.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(digest.constData()), size_t(digest.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok ? Verified : BadSignature;
}

QByteArray PackageVerifier::fileDigest(const QString &path)
{
    // Opened as the user the path gives (never a pipe, which would hold the caller); read from the
    // descriptor.
    QFile file;
    // A negative descriptor means the path could not be opened; an empty digest is returned.
    const int fd = CFileWrite::openRead(path);
    if (fd < 0)
        return QByteArray();
    // With AutoCloseHandle the QFile closes the descriptor itself; only when open fails is it
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    PackageVerifier verifier;
    // Reads 64 KiB at a time until read returns 0; a read error returns an empty result rather
    // than the digest of a partial file.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        verifier.addData(chunk.constData(), n);
    }
    return verifier.finish();
}
