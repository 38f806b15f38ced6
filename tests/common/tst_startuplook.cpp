// The start-up fonts, read from the program folder before the window opens.
#include "common/startuplook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/opengate.h"
#include "support/pipeprobe.h"

#include <memory>

#include <unistd.h>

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

    // The font file is swapped for a pipe right after it was looked at: the kernel holds the look's own
    // open until the test has made the swap. The font engine reads the file that was looked at, and the
    // pipe is never opened.
    void fontSwappedAfterTheLook()
    {
        const QString shipped = qEnvironmentVariable("ZARN_FONT_DIR");
        if (!QFile::exists(shipped + "/SourceHanSansCN-Normal.otf"))
            QSKIP("the start-up fonts are not in ZARN_FONT_DIR (scripts/make-fonts)");
        QTemporaryDir dir;
        const QString font = dir.path() + "/SourceHanSansCN-Normal.otf";
        // A copy of its own: the hold applies to every open of the file, and other tests read the shipped one.
        QVERIFY(QFile::copy(shipped + "/SourceHanSansCN-Normal.otf", font));
        std::unique_ptr<PipeProbe> probe;
        bool swapped = false;
        // Every open of the file is let through; the first one, the look, after the swap.
        OpenGate gate(font, [&](pid_t) {
            if (!swapped && ::unlink(QFile::encodeName(font).constData()) == 0) {
                swapped = true;
                probe.reset(new PipeProbe(font));
            }
            return true;
        });
        if (!gate.ok())
            QSKIP("holding an open needs fanotify (root)");
        const QStringList families = loadStartupFonts(dir.path());
        gate.close();
        QVERIFY(swapped);
        QVERIFY(probe && probe->made());
        QVERIFY2(!probe->opened(), "the pipe swapped in was opened");
        QCOMPARE(families.size(), 1);
    }
};

QTEST_MAIN(TestStartupLook)
#include "tst_startuplook.moc"
