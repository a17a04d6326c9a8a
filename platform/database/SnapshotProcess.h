#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

// Runs the snapshot reader (plicora-jet-snapshot) as a child process in its
// own process group, with a time limit: libmdb can loop forever or crash on a
// damaged file, and neither may reach the caller. The reader is killed when
// the thread that started it dies, so it never outlives a killed Plicora.
class SnapshotProcess
{
public:
    enum class Outcome
    {
        Done,
        NotStarted, // the reader program is missing or cannot run
        ArchiveFailure // the reader refused the archive, crashed or ran out of time
    };

    // The reader: $PLICORA_JET_SNAPSHOT, else beside the program, else the
    // helper folder (libexec/plicora) of an installed program, else the
    // build's bin folder; never looked up through PATH.
    static QString program();

    // Waits at most `limit`; on failure `description` tells why, in Italian.
    static Outcome run(const QString &archivePath, const QStringList &arguments,
        std::chrono::milliseconds limit, QString *description);
};
