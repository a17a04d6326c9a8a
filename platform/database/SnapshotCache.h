#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

// Snapshots of archives, kept under the user's cache folder and named by the
// archive's identity (canonical path, device, inode, size, modification
// time): an unchanged archive is never read twice, not even by another
// process; a changed one is read again. A file modified in the last few
// seconds could change again within one tick of its timestamp, so its
// snapshot serves one open only. A snapshot is written under a temporary
// name, synced and renamed when complete, so a half-written one is never
// used; one found empty or damaged all the same is read again.
class SnapshotCache
{
public:
    // The snapshot file holding `tables` of the archive; reads the archive
    // through the child reader when needed. Throws DatabaseError.
    static QString snapshotFor(const QString &archivePath, const QStringList &tables);

    // Whether a snapshot file is whole: it opens and bears its stamp.
    static bool isIntact(const QString &snapshotPath);

    // Forgets a snapshot found damaged, so the next open reads the archive again.
    static void discard(const QString &snapshotPath);

    // How many times this process has read an archive into a snapshot.
    static int archiveReads();

    // The reader's time limit for a file of `fileSize` bytes: a few seconds,
    // more for big files. setTimeLimit() fixes it instead (zero: back to automatic).
    static std::chrono::milliseconds timeLimitFor(qint64 fileSize);
    static void setTimeLimit(std::chrono::milliseconds limit);

    static QString folder();
};
