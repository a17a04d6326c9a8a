// 2,000 damaged copies (bit flips, truncations, zeroed pages) of generated
// and genuine archives, each read once through the engine as a reader reads
// it. Prints how many failed, how they failed and how long the reads took.
//   bench_archive_damage [COPIES]   (default 2000)

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientId.h"
#include "archive/core/ClientRecord.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"
#include "tests/archive/ArchiveDamage.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/TestFiles.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using TestFiles::contentOf;

// One archive to damage. Its content stays in memory, so every copy starts from the intact bytes
// and not from an earlier damaged copy.
struct Source
{
    QString name;
    QByteArray bytes;
    QStringList tables; // empty: read through GetItemCliente
};

// Counts for one group of copies. Each copy is added to three tallies (its source, its kind of
// damage and the total), so the per-source rows and the per-kind rows each add up to the total.
struct Tally
{
    int copies = 0;
    int failed = 0;
    int moreThanOneEntry = 0;
    int overLimit = 0;
    int timedOut = 0;
    int crashed = 0;
    double maxMs = 0;
};

// Counts the log's separator lines, taking one per entry; main compares the count before and after
// a read to learn how many entries that read wrote.
qsizetype entriesIn(const QString &log)
{
    return contentOf(log).count("--------------------\r\n");
}

// Genuine files have other tables: read them the way a reader would.
void readLikeAReader(const Archive &archive, const QStringList &tables)
{
    // main judges a read only by what appears in the log, so a DatabaseError has to be written
    // there to count as a failure. The query names the first table, so the list must not be empty.
    try {
        const ArchiveDatabase database = ArchiveDatabase::open(archive.path(), tables);
        database.openSnapshot(QStringLiteral("SELECT * FROM \"%1\"").arg(tables.first()));
    } catch (const DatabaseError &error) {
        archive.WriteErrorLog(
            QStringLiteral("Errore nella Gestione dell'archivio: Funzione LetturaDiProva\r\n")
            + error.description());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int copies = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 2000;

    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    AppPaths::setProgramFolder(dir.path());
    // The log is looked for in the folder just given to AppPaths; the failure counts below depend
    // on entries arriving there.
    const QString log = dir.filePath(QStringLiteral("Log.txt"));

    QList<Source> sources;
    const QString demo = dir.filePath(QStringLiteral("demo.mdb"));
    jet::writeDatabase(demo, jet::demoArchive());
    sources.append({ QStringLiteral("demo archive (Jet 4, written)"), contentOf(demo), {} });
    const QString synthetic = dir.filePath(QStringLiteral("synthetic.mdb"));
    jet::writeDatabase(synthetic, jet::syntheticArchive(1000, 1400));
    sources.append({ QStringLiteral("1,000 clients (Jet 4, written)"), contentOf(synthetic), {} });
    const QString sqlite = dir.filePath(QStringLiteral("archive.sqlite"));
    QList<FixtureArchive::Client> clients;
    for (int id = 1; id <= 300; ++id) {
        FixtureArchive::Client client;
        client.id = id;
        client.ragioneSociale = QStringLiteral("Cliente %1").arg(id);
        clients.append(client);
    }
    FixtureArchive::create(sqlite, clients);
    sources.append({ QStringLiteral("300 clients (SQLite)"), contentOf(sqlite), {} });

    const QString fixtures = QStringLiteral(PLICORA_SHARED_FIXTURES "/jet/");
    const QList<QPair<const char *, QStringList>> genuine {
        { "mdbtestdata/nwind.mdb", { QStringLiteral("Customers"), QStringLiteral("Employees") } },
        { "mdbtestdata/DateTestDatabase.mdb", { QStringLiteral("DateTest") } },
        { "mdb-reader/V1997/test.mdb", { QStringLiteral("Table1") } },
        { "jackcess/V2003/testUnicodeCompV2003.mdb", { QStringLiteral("Table") } },
        { "jackcess/V2000/overflowTestV2000.mdb", { QStringLiteral("Table1") } },
    };
    // A genuine file that yields no bytes is left out. The three generated sources are added
    // unconditionally, so the list is never empty for the modulo below: 2,000 copies give 250 to
    // each of eight sources, or 666 to 667 to each of three.
    for (const auto &[file, tables] : genuine) {
        const QByteArray bytes = contentOf(fixtures + QLatin1String(file));
        if (!bytes.isEmpty())
            sources.append({ QStringLiteral("genuine ") + QLatin1String(file), bytes, tables });
    }

    QMap<QString, Tally> bySource;
    QMap<QString, Tally> byKind;
    Tally total;
    for (int i = 0; i < copies; ++i) {
        const Source &source = sources.at(i % sources.size());
        ArchiveDamage::Kind kind;
        // The damage gets only the source bytes and i + 1, never a clock or a random seed, and it
        // reports the kind it chose through the last argument.
        const QByteArray damaged = ArchiveDamage::damaged(source.bytes, quint32(i + 1), &kind);
        // The number in the name gives each copy a path not used before in this run.
        const Archive archive(dir.filePath(QStringLiteral("copy-%1.mdb").arg(i)));
        QFile copy(archive.path());
        copy.open(QIODevice::WriteOnly);
        copy.write(damaged);
        // Closing flushes the buffered bytes, so the read below finds the whole copy on disk.
        copy.close();

        // The log is measured before the timer starts, which keeps this work out of the read's
        // time and marks where new text will begin.
        const qsizetype before = entriesIn(log);
        const qsizetype logSize = QFileInfo(log).size();
        QElapsedTimer timer;
        timer.start();
        if (source.tables.isEmpty())
            GetItemCliente(archive, ClientId(QStringLiteral("1")));
        else
            readLikeAReader(archive, source.tables);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const qsizetype entries = entriesIn(log) - before;
        // The old size is in bytes, so the cut is made on the bytes and only the rest is decoded:
        // an accented letter takes two bytes in UTF-8 and would shift a cut made on characters.
        const QString lastEntry = QString::fromUtf8(contentOf(log).mid(logSize));
        // Timeouts and crashes are recognised only by these two phrases. If the wording of the log
        // messages changes, they must change too, or both counts stay at zero.
        const bool timedOut = lastEntry.contains(QStringLiteral("nessuna risposta entro"));
        const bool crashed = lastEntry.contains(QStringLiteral("si è interrotto"));
        // The limit follows the size of the damaged copy, which a truncation makes smaller than
        // its source.
        const double limit = double(SnapshotCache::timeLimitFor(damaged.size()).count());

        for (Tally *tally : { &bySource[source.name], &byKind[ArchiveDamage::kindName(kind)], &total }) {
            ++tally->copies;
            tally->failed += entries > 0 ? 1 : 0;
            tally->moreThanOneEntry += entries > 1 ? 1 : 0;
            // A read may pass its limit by one second before it counts: with a limit of 5,000 ms,
            // 6,000 ms is still within and 6,001 ms is over.
            tally->overLimit += ms > limit + 1000 ? 1 : 0;
            tally->timedOut += timedOut ? 1 : 0;
            tally->crashed += crashed ? 1 : 0;
            tally->maxMs = std::max(tally->maxMs, ms);
        }
        QFile::remove(archive.path());
        // After copies 200, 400 and so on the snapshots are dropped, so they don't pile up on disk
        // over a long run. Progress goes to stderr and leaves the table on stdout unbroken.
        if (i % 200 == 199) {
            QDir(SnapshotCache::folder()).removeRecursively();
            std::fprintf(stderr, "%d copies read\n", i + 1);
        }
    }

    const auto print = [](const QString &name, const Tally &tally) {
        std::printf(
            "%-48s %5d copies, %4d failed (%3d reader timeouts, %2d reader crashes), %d with more than "
            "one entry, %d over the limit, slowest %6.0f ms\n",
            qPrintable(name), tally.copies, tally.failed, tally.timedOut, tally.crashed,
            tally.moreThanOneEntry, tally.overLimit, tally.maxMs);
    };
    // QMap goes through its keys in sorted order, so the rows come out by name and not in the
    // order the sources were added.
    for (auto it = bySource.cbegin(); it != bySource.cend(); ++it)
        print(it.key(), it.value());
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        print(it.key(), it.value());
    print(QStringLiteral("all"), total);
    std::printf("time limit of the reader: %lld ms for files under 4 MiB\n",
        static_cast<long long>(SnapshotCache::timeLimitFor(0).count()));
    // The outcome is a report to read: failed or slow copies don't change the exit code.
    return 0;
}
