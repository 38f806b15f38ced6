// The package check: SHA-256 taken in chunks, Ed25519 over the digest with the configured key.
#include "packagefixture.h"

#include "app/update/packageverifier.h"

#include <QtTest>
#include <QTemporaryDir>

#include "support/pipeprobe.h"

// Drives PackageVerifier through its entry points: addData and finish for a streamed digest, the
// static verify for the verdict, and fileDigest for a file on disk.
class TestPackageVerifier : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void chunkedDigestIsTheWholeDigest();
    void fileDigestReadsOnlyAFile();
};

// Each row names one change to a correctly signed package and the verdict it must give. A missing
// or 16-byte key both read as NoKey. A missing digest, a missing signature or a signature that is
// not base64 all read as NoSignature.
void TestPackageVerifier::outcomes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("outcome");
    QTest::newRow("signed") << "" << int(PackageVerifier::Verified);
    QTest::newRow("no key configured") << "no key" << int(PackageVerifier::NoKey);
    QTest::newRow("key not 32 bytes") << "short key" << int(PackageVerifier::NoKey);
    QTest::newRow("no signature") << "no sig" << int(PackageVerifier::NoSignature);
    QTest::newRow("no digest") << "no digest" << int(PackageVerifier::NoSignature);
    QTest::newRow("package changed") << "package" << int(PackageVerifier::DigestMismatch);
    // The received bytes are untouched and the signature still covers them, yet the offered digest
    // disagrees with the computed one, so the digest comparison decides.
    QTest::newRow("offer digest of other bytes") << "offer digest" << int(PackageVerifier::DigestMismatch);
    QTest::newRow("signed by another key") << "other key" << int(PackageVerifier::BadSignature);
    QTest::newRow("signature bit flipped") << "flip" << int(PackageVerifier::BadSignature);
    QTest::newRow("signature not base64") << "garbage sig" << int(PackageVerifier::NoSignature);
}

void TestPackageVerifier::outcomes()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    SigningKey key;
    SigningKey other;
    const QByteArray package(100000, 'p');
    QByteArray received = package;
    QString sha = SigningKey::sha256Hex(package);
    QString sig = key.signDigestOf(package);
    QString pub = key.publicBase64();
    if (change == "no key")
        pub.clear();
    else if (change == "short key")
        pub = QByteArray(16, 'k').toBase64();
    else if (change == "no sig")
        sig.clear();
    else if (change == "no digest")
        sha.clear();
    else if (change == "package")
        received[5000] = 'q';
    else if (change == "offer digest")
        sha = SigningKey::sha256Hex("other");
    else if (change == "other key")
        sig = other.signDigestOf(package);
    else if (change == "flip") {
        // Flipping one bit of byte 10 after decoding keeps the signature valid base64 of the same
        // length, so the result is BadSignature rather than NoSignature.
        QByteArray raw = QByteArray::fromBase64(sig.toLatin1());
        raw[10] = char(raw[10] ^ 1);
        sig = raw.toBase64();
    } else if (change == "garbage sig")
        sig = "!!!not base64!!!";

    PackageVerifier verifier;
    // finish yields the raw digest bytes, which verify takes alongside the hex digest, the base64
    // signature and the base64 key.
    verifier.addData(received.constData(), received.size());
    QCOMPARE(int(PackageVerifier::verify(verifier.finish(), sha, sig, pub)), outcome);
}

void TestPackageVerifier::chunkedDigestIsTheWholeDigest()
{
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7));
    PackageVerifier verifier;
    // Steps of 1237 bytes over 70000 bytes make 56 full chunks and a last one of 728 bytes. Since
    // 1237 is odd, no boundary falls on a 64-byte SHA-256 block edge.
    for (int at = 0; at < bytes.size(); at += 1237)
        verifier.addData(bytes.constData() + at, qMin(1237, bytes.size() - at));
    QCOMPARE(QString::fromLatin1(verifier.finish().toHex()), SigningKey::sha256Hex(bytes));
    // After reset, one zero-length addData must give the digest of empty input, so reset drops the
    // earlier 70000 bytes and an empty chunk adds nothing.
    verifier.reset();
    verifier.addData("", 0);
    QCOMPARE(QString::fromLatin1(verifier.finish().toHex()), SigningKey::sha256Hex(QByteArray()));
}

// The digest of the package on disk; a pipe in its place is not opened (it would hold the caller).
void TestPackageVerifier::fileDigestReadsOnlyAFile()
{
    QTemporaryDir dir;
    const QByteArray bytes(100000, 'z');
    QFile file(dir.filePath("pkg.zip"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    QCOMPARE(QString::fromLatin1(PackageVerifier::fileDigest(file.fileName()).toHex()), SigningKey::sha256Hex(bytes));

    PipeProbe probe(dir.filePath("pipe.zip"), bytes);
    QVERIFY(probe.made());
    // fileDigest must refuse the pipe without opening it, as opened() reports, and it signals the
    // refusal with an empty digest.
    const QByteArray digest = PackageVerifier::fileDigest(dir.filePath("pipe.zip"));
    QVERIFY2(!probe.opened(), "the pipe was opened");
    QVERIFY(digest.isEmpty());
}

QTEST_GUILESS_MAIN(TestPackageVerifier)
#include "tst_packageverifier.moc"
