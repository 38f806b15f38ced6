// Unpacks an update package under the installation root: every entry checked before anything is
// written, entries streamed in chunks under a size cap, permission bits kept but for group and other
// write, and nothing left behind when the package is refused, damaged or the run is cancelled.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

class PackageUnpacker
{
public:
    enum Outcome {
        Unpacked = 0,
        NotAnArchive,   // cannot be opened as a zip archive
        UnsafeName,     // absolute, "..", backslash, drive letter or control character
        SpecialEntry,   // a symbolic link, device or pipe
        OutsideTopFolder, // an entry outside the one top folder named like the package
        TooLarge,       // over the size or entry cap, or an entry longer than it declares
        ReadFailed,     // damaged data (CRC, truncation)
        WriteFailed,    // the destination could not be written
        Cancelled
    };

    struct Result
    {
        Outcome outcome = Unpacked;
        QString entry; // the entry the outcome is about, when there is one
    };

    // Caps for one package: the sum of the entries' sizes, and their number.
    static constexpr qint64 kMaxTotalBytes = qint64(4) << 30;
    static constexpr int kMaxEntries = 100000;

    // zipPath ends in ".zip"; its entries all lie in the folder named like it without ".zip", which
    // appears under destDir once the whole package is unpacked.
    PackageUnpacker(const QString &zipPath, const QString &destDir);

    // progress gets 100 * (entries done) / (entries) after each entry; cancel is polled between chunks
    // and once more before the unpacked folder takes its place.
    Result unpack(const std::function<void(int)> &progress = {}, const std::atomic<bool> *cancel = nullptr);

    // The top folder's name: the package's file name without ".zip".
    QString topFolder() const;
    // An entry name that stays below the folder it is unpacked in.
    static bool isSafeEntryName(const QString &name);

    // Chunk size of the streamed copy.
    static constexpr int kChunkBytes = 256 * 1024;

private:
    QString m_zipPath;
    QString m_destDir;
};
