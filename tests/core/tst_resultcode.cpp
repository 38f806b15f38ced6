// The default texts of the result codes, in both languages.
#include "core/resultcode.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>
#include <QtTest>

class TestResultCode : public QObject {
    Q_OBJECT

    // Every named code: a window may show any of them.
    const QList<int> m_codes{RC_OK, RC_CLIENT, RC_PARAM, RC_NETWORK, RC_NO_CAPTURE, RC_L2_PACE, RC_CAPTURE_SILENT,
                             RC_CAPTURE_STALLED, RC_LOGIN_HELD, RC_L2_GONE, RC_SEND_EXPIRED, RC_REFUSED,
                             RC_NOT_LOGGED_IN, RC_WRONG_PASSWORD, RC_LOCKED, RC_CHALLENGE, RC_STALE_NONCE,
                             RC_VLAN_EXISTS, RC_FILE, RC_SHUT_ALL_PORTS, RC_FILE_UNREADABLE, RC_NOT_ZIP, RC_NO_INI,
                             RC_FILE_REPLACE, RC_ALREADY_ADDED, RC_EMPTY_LIST, RC_OTHER_MAC};

    // One text per code, none of them the unknown-code text (which names the number): the operator
    // can tell any two codes apart.
    void checkTexts(const QString &language)
    {
        // Collects the texts seen so far; a repeat would mean two codes show the same message.
        QSet<QString> seen;
        for (int code : m_codes) {
            const QString text = resultCodeText(code);
            // The unknown-code text includes the number, so a text containing its own code is
            // taken as the fallback rather than a real entry. Empty texts fail as well.
            QVERIFY2(!text.isEmpty() && !text.contains(QString::number(code)),
                     qPrintable(QString("%1 has no text of its own (%2)").arg(code).arg(language)));
            QVERIFY2(!seen.contains(text), qPrintable(QString("%1 repeats \"%2\"").arg(code).arg(text)));
            seen.insert(text);
        }
    }

private slots:
    // QtTest calls slots in declaration order, so this runs with no translator installed and
    // resultCodeText returns its built-in texts.
    void chineseTexts() { checkTexts("zh"); }

    void englishTexts()
    {
        QTranslator english;
        // The directory holding lang_En.qm comes from ZARN_BIN_DIR. load adds the .qm suffix and
        // returns false if the file is missing, which stops the test before any check.
        const QString dir = qEnvironmentVariable("ZARN_BIN_DIR");
        QVERIFY2(english.load("lang_En", dir), qPrintable("no lang_En.qm in " + dir));
        QCoreApplication::installTranslator(&english);
        checkTexts("en");
        // Checks one known English wording, so a catalogue that loads but holds the wrong texts
        // also fails.
        QCOMPARE(resultCodeText(RC_NETWORK), QString("Network error"));
        for (int code : m_codes) {
            const QString text = resultCodeText(code);
            // Any character at or above 0x80 means a text was left in its non-ASCII, untranslated
            // form.
            for (QChar c : text)
                QVERIFY2(c.unicode() < 0x80, qPrintable(QString("%1: \"%2\" is not translated").arg(code).arg(text)));
        }
        // The fallback is translated too: "Unknown error" followed by the number in brackets.
        QCOMPARE(resultCodeText(61234), QString("Unknown error [61234]"));
        // Removed so that the following slot sees the default texts again.
        QCoreApplication::removeTranslator(&english);
    }

    void unknownCodeNamesTheNumber()
    {
        // Negative codes keep their minus sign in the text.
        QVERIFY(resultCodeText(-1).contains("-1"));
        QVERIFY(resultCodeText(60003).contains("60003"));
    }
};

QTEST_GUILESS_MAIN(TestResultCode)
#include "tst_resultcode.moc"
