// Checks a downloaded update package: its SHA-256 digest, taken as the bytes stream in, and an
// Ed25519 signature of that 32-byte digest made with the key the installation trusts.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class PackageVerifier
{
public:
    PackageVerifier();
    ~PackageVerifier();
    PackageVerifier(const PackageVerifier &) = delete;
    PackageVerifier &operator=(const PackageVerifier &) = delete;

    // Starts a new digest.
    void reset();
    void addData(const char *data, qint64 size);
    // The digest of the bytes added since reset; ends the digest (call once).
    QByteArray finish();

    enum Outcome {
        Verified = 0,
        NoKey,            // no public key configured (or not 32 bytes of base64)
        NoSignature,      // the offer carried no digest or no signature
        DigestMismatch,   // the package is not the one the offer describes
        BadSignature      // the signature does not match the digest and the key
    };
    // digest: the 32 bytes finish() gave; expectedHex and signatureBase64 from the offer;
    // publicKeyBase64: the raw 32-byte Ed25519 key, base64.
    static Outcome verify(const QByteArray &digest, const QString &expectedHex, const QString &signatureBase64,
                          const QString &publicKeyBase64);

    // One call for a file already on disk (tests and tools).
    static QByteArray fileDigest(const QString &path);

private:
    struct Digest;
    std::unique_ptr<Digest> m_digest;
};
