// Unpacking a 200 MB update package: the unpacker's peak extra memory and its time next to unzip's on
// the same file. Prints the ratio (ours / unzip) last.
#include "app/update/packageunpacker.h"

#include "shortrun.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// VmRSS or VmHWM of this process in KiB.
long statusKb(const char *key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Reads the whole file and matches the key at the start of a line: for "VmHWM:   81234 kB",
    // the text after the key is trimmed and cut at the first space, which gives 81234.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

bool resetPeak()
{
    // Writing 5 to clear_refs makes the kernel reset VmHWM to the present RSS, so each round's
    // peak starts from its own baseline.
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Writes the package chunk by chunk: half pseudo-random (stored nearly as is), half log-like text.
bool makePackage(const QString &path, qint64 totalBytes)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // A single 1 MiB buffer is refilled and written over and over, so making the package never
    // holds more than this in memory.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // The state carries across files, so each even file gets different bytes from the xorshift
    // steps below.
    quint64 x = 0x9e3779b97f4a7c15ull;
    const int files = 20;
    for (int f = 0; f < files; ++f) {
        QuaZipNewInfo info(QStringLiteral("pkg/1.0.0.9/data/file%1.bin").arg(f));
        // The Unix mode sits in the high 16 bits of the zip's external attributes, so unzip and
        // the unpacker create ordinary readable files.
        info.externalAttr = quint32(0100644) << 16;
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, info))
            return false;
        // Each file gets totalBytes / 20 in whole chunks: with 200 MiB that is 10 MiB, ten chunks
        // of 1 MiB.
        for (qint64 written = 0; written < totalBytes / files; written += chunk.size()) {
            if (f % 2 == 0) {
                for (int i = 0; i + 8 <= chunk.size(); i += 8) {
                    x ^= x << 13; x ^= x >> 7; x ^= x << 17;
                    std::memcpy(chunk.data() + i, &x, 8);
                }
            } else {
                // Odd files repeat one 42-byte log line, which compresses well, so the package
                // mixes stored and deflated data.
                for (int i = 0; i < chunk.size(); ++i)
                    chunk[i] = "2026-12-14 10:00:00 [info] port 7 link up\n"[i % 42];
            }
            out.write(chunk);
        }
        out.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The flag is taken out before Qt sees the arguments.
    const bool shortRun = takeShortRun(argc, argv);
    QCoreApplication app(argc, argv);
    const qint64 total = qint64(shortRun ? 8 : 200) << 20;
    QTemporaryDir work;
    const QString package = work.path() + "/pkg.zip";
    if (!makePackage(package, total)) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }
    std::printf("package: %lld MB compressed, %lld MB unpacked\n", QFile(package).size() >> 20, total >> 20);

    // unzip first and ours second, twice, so both see a warm page cache; the better run of each counts.
    double unzipMs = 1e300, oursMs = 1e300;
    long extraKb = 0;
    for (int round = 0; round < (shortRun ? 1 : 2); ++round) {
        const QString unzipDir = work.path() + "/unzip";
        QDir(unzipDir).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        // The exit code is nonzero when unzip fails or cannot be started.
        if (QProcess::execute("unzip", {"-q", "-o", package, "-d", unzipDir}) != 0) {
            std::fprintf(stderr, "unzip failed\n");
            return 1;
        }
        unzipMs = qMin(unzipMs, double(timer.nsecsElapsed()) / 1e6);
        QDir(unzipDir).removeRecursively();

        const QString root = work.path() + "/root";
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        if (!resetPeak()) {
            std::fprintf(stderr, "cannot reset the peak RSS\n");
            return 1;
        }
        // Read right after the reset, so that VmHWM minus this is only what the unpacker added.
        const long before = statusKb("VmRSS:");
        timer.restart();
        PackageUnpacker unpacker(package, root);
        if (unpacker.unpack().outcome != PackageUnpacker::Unpacked) {
            std::fprintf(stderr, "unpack failed\n");
            return 1;
        }
        oursMs = qMin(oursMs, double(timer.nsecsElapsed()) / 1e6);
        // The largest growth over the rounds counts, whereas the times keep the fastest round.
        extraKb = qMax(extraKb, statusKb("VmHWM:") - before);
        QDir(root).removeRecursively();
    }
    // The rate uses the unpacked size in MiB, so both lines can be compared directly.
    std::printf("unzip: %.0f ms (%.0f MB/s)\n", unzipMs, (total >> 20) / (unzipMs / 1000));
    std::printf("ours:  %.0f ms (%.0f MB/s)\n", oursMs, (total >> 20) / (oursMs / 1000));
    std::printf("peak extra memory: %.1f MB (goal <= 64 MB)\n", extraKb / 1024.0);
    std::printf("ratio ours/unzip: %.2f (goal <= 1.5)\n", oursMs / unzipMs);
    return 0;
}
