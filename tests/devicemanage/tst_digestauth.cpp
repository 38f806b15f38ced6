// The Digest Authorization value and the reading of a switch's challenge.
#include "restfixture.h"

#include "devicemanage/digestauth.h"

#include <QtTest>

namespace {

// Only the username and password are set here. Each test fills in the challenge fields itself, and
// parseChallenge checks that reading a challenge never changes the username.
SW_AUTH_INFO_S adminAuth()
{
    SW_AUTH_INFO_S auth;
    auth.username = "admin";
    auth.password = "21116c86a1014b6bfdd29734201ca434"; // md5 of "admin"
    return auth;
}

} // namespace

class TestDigestAuth : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected value is compared as one whole string. Field order, quoting and spacing
    // therefore all count: qop and nc are written unquoted, and there is no space after any comma.
    void authorizationValue_data()
    {
        QTest::addColumn<QString>("realm");
        QTest::addColumn<QString>("nonce");
        QTest::addColumn<QString>("qop");
        QTest::addColumn<int>("nc");
        QTest::addColumn<QString>("cnonce");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("expected");
        // Responses computed independently: md5(HA1:nonce:nc:cnonce:qop:HA2) with HA1 over the hex password.
        QTest::newRow("worked example") << "r" << "n" << "auth" << 1 << "0123456789" << "GET"
                                        << "/KELVOAPI/V1.0/System/SystemInfo"
                                        << "Digest username=\"admin\",realm=\"r\",qop=auth,nonce=\"n\",algorithm=MD5,"
                                           "cnonce=\"0123456789\",nc=1,uri=\"/KELVOAPI/V1.0/System/SystemInfo\","
                                           "response=\"81346ab15f2d85f538a85d9a39077e8b\"";
        // With empty challenge fields and nc 0, the header is still built, not refused. The empty
        // fields appear as "" and qop is written with nothing after it.
        QTest::newRow("before any challenge") << "" << "" << "" << 0 << "" << "POST" << "/KELVOAPI/V1.0/System/Login"
                                              << "Digest username=\"admin\",realm=\"\",qop=,nonce=\"\",algorithm=MD5,"
                                                 "cnonce=\"\",nc=0,uri=\"/KELVOAPI/V1.0/System/Login\","
                                                 "response=\"001cfb5884d8678bfb00c7ec6b8c5d01\"";
        // Here auth.nc is given -1, and the expected text shows 4294967295 (2^32 - 1). So nc is
        // printed as an unsigned 32-bit decimal, with no zero padding, as the worked example's
        // nc=1 also shows.
        QTest::newRow("nc written unsigned") << "r" << "n" << "auth" << -1 << "0123456789" << "GET"
                                             << "/KELVOAPI/V1.0/System/SystemInfo"
                                             << "Digest username=\"admin\",realm=\"r\",qop=auth,nonce=\"n\","
                                                "algorithm=MD5,cnonce=\"0123456789\",nc=4294967295,"
                                                "uri=\"/KELVOAPI/V1.0/System/SystemInfo\","
                                                "response=\"ba951382687669886cad6071ad6e5004\"";
    }
    // The cnonce comes from the row rather than from kDigestClientNonce. This keeps the response
    // hash fixed, so it can be compared with values worked out by hand.
    void authorizationValue()
    {
        QFETCH(QString, realm);
        QFETCH(QString, nonce);
        QFETCH(QString, qop);
        QFETCH(int, nc);
        QFETCH(QString, cnonce);
        QFETCH(QString, method);
        QFETCH(QString, uri);
        QFETCH(QString, expected);
        SW_AUTH_INFO_S auth = adminAuth();
        auth.realm = realm.toStdString();
        auth.nonce = nonce.toStdString();
        auth.qop = qop.toStdString();
        auth.nc = nc;
        auth.cnonce = cnonce.toStdString();
        QCOMPARE(QString::fromStdString(buildDigestAuthorization(auth, method.toStdString(), uri.toStdString())),
                 expected);
    }

    // A fromLatin1 string checked by size and by an anchored regex only passes if the constant is
    // exactly ten ASCII digits.
    void clientNonceIsTenDigits()
    {
        const QString cnonce = QString::fromLatin1(kDigestClientNonce);
        QCOMPARE(cnonce.size(), 10);
        QVERIFY(QRegularExpression("^[0-9]{10}$").match(cnonce).hasMatch());
    }

    // Each row gives a raw response header block, the expected return code and the three fields
    // auth should hold afterwards. A return of 0 with empty fields means no challenge was found
    // and the fields were cleared. A return of 60002 means the challenge was refused and the old
    // values stay.
    void parseChallenge_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("qop");
        QTest::addColumn<QString>("realm");
        QTest::addColumn<QString>("nonce");
        const QByteArray status = "HTTP/1.1 401 Unauthorized\r\nServer: sw\r\n";
        QTest::newRow("quoted values") << status + "WWW-Authenticate: Digest realm=\"sw\", qop=\"auth\", nonce=\"abc\"\r\n\r\n"
                                       << 0 << "auth" << "sw" << "abc";
        QTest::newRow("other order") << status + "WWW-Authenticate: Digest nonce=\"abc\",qop=\"auth\",realm=\"sw\"\r\n\r\n"
                                     << 0 << "auth" << "sw" << "abc";
        // The realm's value contains the letters of qop's name. Looking up qop must not match
        // inside another parameter's value.
        QTest::newRow("realm with o, p and q")
            << status + "WWW-Authenticate: Digest realm=\"pop-quo\", qop=\"auth\", nonce=\"abc\"\r\n\r\n" << 0 << "auth"
            << "pop-quo" << "abc";
        QTest::newRow("later header lines follow")
            << status + "WWW-Authenticate: Digest realm=\"sw\", qop=\"auth\", nonce=\"abc\"\r\nContent-Length: 3\r\n\r\n"
            << 0 << "auth" << "sw" << "abc";
        QTest::newRow("no challenge clears") << status + "Content-Length: 3\r\n\r\n" << 0 << "" << "" << "";
        // The header name is matched case-sensitively. A lower-case name counts as no challenge,
        // so the fields are cleared and 0 is returned.
        QTest::newRow("lower-case name is no challenge")
            << status + "www-authenticate: Digest realm=\"sw\", qop=\"auth\", nonce=\"abc\"\r\n\r\n" << 0 << "" << ""
            << "";
        // Input shorter than the header name is read without going past its end and counts as no
        // challenge.
        QTest::newRow("shorter than the header name") << QByteArray("WWW-Auth") << 0 << "" << "" << "";
        QTest::newRow("empty") << QByteArray() << 0 << "" << "" << "";
        // A missing nonce refuses the whole challenge. Realm and qop are not taken either, even
        // though both are present.
        QTest::newRow("nonce missing") << status + "WWW-Authenticate: Digest realm=\"sw\", qop=\"auth\"\r\n\r\n" << 60002
                                       << "old-qop" << "old-realm" << "old-nonce";
        QTest::newRow("value at the very end") << QByteArray("WWW-Authenticate: qop=\"auth\" realm=\"sw\" nonce") << 60002
                                               << "old-qop" << "old-realm" << "old-nonce";
        // The values go back into our own header: a line break or quote in them would forge headers.
        QTest::newRow("unterminated value runs into the next line")
            << status + "WWW-Authenticate: Digest realm=\"sw\", qop=\"auth\", nonce=\"abc\r\nX-Evil: 1\r\n\r\n" << 60002
            << "old-qop" << "old-realm" << "old-nonce";
        // A tab inside a quoted value is enough to refuse the challenge, just like the line break
        // in the row before.
        QTest::newRow("control character")
            << status + "WWW-Authenticate: Digest realm=\"s\tw\", qop=\"auth\", nonce=\"abc\"\r\n\r\n" << 60002
            << "old-qop" << "old-realm" << "old-nonce";
        // The escaped quote leaves a backslash at the end of realm's value, and that backslash
        // alone refuses the whole challenge.
        QTest::newRow("backslash") << status + "WWW-Authenticate: Digest realm=\"sw\\\", qop=\"auth\", nonce=\"abc\"\r\n\r\n"
                                   << 60002 << "old-qop" << "old-realm" << "old-nonce";
    }
    // Starting from the old- values makes a refusal visible: all three fields must come back
    // unchanged. OutputCapture collects what the parser prints during this one call.
    void parseChallenge()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, result);
        QFETCH(QString, qop);
        QFETCH(QString, realm);
        QFETCH(QString, nonce);
        SW_AUTH_INFO_S auth = adminAuth();
        auth.qop = "old-qop";
        auth.realm = "old-realm";
        auth.nonce = "old-nonce";
        OutputCapture capture;
        const int got = parseWwwAuthenticate(headers.toStdString(), auth);
        const QByteArray printed = capture.take();
        QCOMPARE(got, result);
        // The challenge read is printed; a refused one prints nothing.
        QCOMPARE(printed, result == 0 ? QString("qop: %1,realm: %2,nonce: %3\n").arg(qop, realm, nonce).toUtf8()
                                      : QByteArray());
        QCOMPARE(QString::fromStdString(auth.qop), qop);
        QCOMPARE(QString::fromStdString(auth.realm), realm);
        QCOMPARE(QString::fromStdString(auth.nonce), nonce);
        // The username must stay unchanged in every row, whether the challenge is taken, cleared
        // or refused.
        QCOMPARE(QString::fromStdString(auth.username), QStringLiteral("admin"));
    }
};

// This builds a console-only test runner, with no GUI application object.
QTEST_GUILESS_MAIN(TestDigestAuth)
#include "tst_digestauth.moc"
