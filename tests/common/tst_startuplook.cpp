// The start-up fonts, read from the program folder before the window opens.
#include "common/startuplook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/pipeprobe.h"

class TestStartupLook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fonts as the client ships them load; a pipe at a font's name is passed over without being
    // opened (the font engine would wait on it, and the start with it, for ever), and the others still
    // load.
    void fontsAreReadOnlyFromFiles()
    {
        const QString shipped = qEnvironmentVariable("ZARN_FONT_DIR");
        if (!QFile::exists(shipped + "/SourceHanSansCN-Normal.otf"))
            QSKIP("the start-up fonts are not in ZARN_FONT_DIR (scripts/make-fonts)");
        QTemporaryDir dir;
        for (const char *name : {"/SourceHanSansCN-Normal.otf", "/SourceHanSansCN-Regular.otf"})
            QVERIFY(QFile::link(shipped + name, dir.path() + name));
        PipeProbe probe(dir.path() + "/SourceHanSansCN-Medium.otf");
        QVERIFY(probe.made());
        const QStringList families = loadStartupFonts(dir.path());
        QVERIFY2(!probe.opened(), "the pipe was opened");
        QCOMPARE(families.size(), 2);
    }
};

QTEST_MAIN(TestStartupLook)
#include "tst_startuplook.moc"
