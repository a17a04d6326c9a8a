// Speed of the archive engine on a large generated archive, side by side
// with a bare libmdb scan of the same file.
//   bench_archive_speed [CLIENTS EQUIPMENT]   (default 50000 70000)

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientId.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <glib.h>
#include <mdbtools.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the list by value, so sorting leaves the caller's order alone. Five values give the third
// smallest; an even count gives the upper of the two middle ones. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Gives the file a new modification time in the past: a changed archive
// that has since settled.
void touchInThePast(const QString &path, int secondsAgo)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // whole second.
    const timespec then { time(nullptr) - secondsAgo, 0 };
    const timespec times[2] { then, then };
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// What any libmdb program does: bind every column, fetch every row.
qint64 bareScan(const QString &path)
{
    // Returns the rows of both tables together, or -1 if the file does not open. A table that is
    // not found adds nothing, so the caller notices it as a low count.
    qint64 rows = 0;
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    // The lookup by name searches the catalog in memory, so the catalog has to be read first.
    mdb_read_catalog(mdb, MDB_TABLE);
    for (const char *name : { "clienti", "auto" }) {
        MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<char *>(name), MDB_TABLE);
        if (!table)
            continue;
        // The columns must be loaded before they can be bound, and the rewind puts the first fetch
        // at the first row.
        mdb_read_columns(table);
        mdb_rewind_table(table);
        QList<QByteArray> buffers;
        // libmdb keeps the addresses bound below and writes to them at each fetch. The lengths
        // therefore get their full size now, since growing the list would move them. The text
        // buffers may be appended one by one: the list can move its QByteArray objects, but their
        // heap data stays in place.
        QList<int> lengths(int(table->num_cols));
        for (unsigned i = 0; i < table->num_cols; ++i) {
            buffers.append(QByteArray(MDB_BIND_SIZE, '\0'));
            // libmdb numbers columns from 1, while the loop counts from 0.
            mdb_bind_column(table, int(i + 1), buffers.last().data(), &lengths[int(i)]);
        }
        while (mdb_fetch_row(table))
            ++rows;
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return rows;
}

// CPU time of this process and of its finished children, in ms: on a
// shared, busy machine wall time mostly measures the neighbours.
double cpuMilliseconds()
{
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so a helper
    // process still running is missing from the difference between two readings.
    rusage self {};
    rusage children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

// All values are milliseconds per call; the maximum is wall time only.
struct CallTimes
{
    double mean = 0;
    double max = 0;
    double cpuMean = 0;
};

// Calls the function with 0 to count - 1 and times each call for the mean and maximum. CPU time is
// read only around the whole loop and divided, so 250 ms over 500 calls gives 0.5 ms. The count
// must be above zero.
template <typename Call> CallTimes timeCalls(int count, Call call)
{
    CallTimes times;
    double total = 0;
    const double cpuBefore = cpuMilliseconds();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        call(i);
        const double elapsed = milliseconds(timer);
        total += elapsed;
        times.max = std::max(times.max, elapsed);
    }
    times.mean = total / count;
    times.cpuMean = (cpuMilliseconds() - cpuBefore) / count;
    return times;
}

// On Linux ru_maxrss is in KiB and is a high-water mark: it never falls when memory is freed, and
// children are not in it.
long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both numbers must be given to take effect; with only one argument the two defaults apply.
    const int clients = args.size() > 2 ? args.at(1).toInt() : 50000;
    const int equipment = args.size() > 2 ? args.at(2).toInt() : 70000;

    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    AppPaths::setProgramFolder(dir.path());
    const QString archive = dir.filePath(QStringLiteral("off.mdb"));

    // Written by another process, so its memory does not count here.
    const QString maker = QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-make-archive");
    // execute waits for the program to end and returns a negative value if it can't start or
    // crashes, so this test catches those cases as well as a failing exit code.
    if (QProcess::execute(maker,
            { QStringLiteral("--synthetic"), QString::number(clients), QString::number(equipment), archive })
        != 0) {
        std::fprintf(stderr, "cannot write the archive with %s\n", qPrintable(maker));
        return 1;
    }
    std::printf("archive: %d clients, %d equipment rows, %.1f MiB\n", clients, equipment,
        double(QFileInfo(archive).size()) / (1024 * 1024));
    const Archive reader(archive);

    // Side by side, alternating, so a busy machine slows both alike.
    QList<double> scans;
    QList<double> firstReads;
    QList<double> scanCpu;
    QList<double> firstReadCpu;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        double cpu = cpuMilliseconds();
        const qint64 rows = bareScan(archive);
        scans.append(milliseconds(timer));
        scanCpu.append(cpuMilliseconds() - cpu);
        // A wrong count, or the -1 of a file that did not open, is reported, but the round still
        // goes into the medians.
        if (rows != clients + equipment)
            std::printf("bare scan read %lld rows\n", rows);

        // Each round sets a strictly later time than the one before (600 s ago, then 599, down to
        // 596), so the archive looks changed again each time. The touch comes before the timer
        // restarts and isn't measured.
        touchInThePast(archive, 600 - round);
        timer.restart();
        cpu = cpuMilliseconds();
        ArchiveDatabase::open(archive);
        firstReads.append(milliseconds(timer));
        firstReadCpu.append(cpuMilliseconds() - cpu);
    }
    const long rssBeforeScan = peakRssKiB();
    std::printf("bare libmdb scan of both tables:     median %7.1f ms wall, %7.1f ms CPU\n", median(scans),
        median(scanCpu));
    std::printf("first read after a change:           median %7.1f ms wall, %7.1f ms CPU  (%.2fx / %.2fx the "
                "scan; goal <= 3x)\n",
        median(firstReads), median(firstReadCpu), median(firstReads) / median(scans),
        median(firstReadCpu) / median(scanCpu));
    // Taken after the rounds above, which read the archive on purpose, so the difference at the
    // end covers only the calls and lists that follow.
    const int readsBefore = SnapshotCache::archiveReads();

    // The fixed seed makes every run with the same number of clients ask for the same ids in the
    // same order.
    QRandomGenerator random(7);
    // bounded excludes its upper end: for 50,000 clients it gives 0 to 49,999, and adding 1 makes
    // that ids 1 to 50,000.
    const auto someClient = [&] { return QString::number(1 + random.bounded(clients)); };
    const CallTimes client = timeCalls(500, [&](int) { GetItemCliente(reader, ClientId(someClient())); });
    const CallTimes count = timeCalls(500, [&](int) { GetQuanteAuto(reader, ClientId(someClient())); });
    const CallTimes row
        = timeCalls(500, [&](int) { GetDatiAuto(reader, ClientId(someClient()), QStringLiteral("1")); });
    const CallTimes list = timeCalls(500, [&](int) { (void)ListEquipment(reader, ClientId(someClient())); });
    const auto printCalls = [](const char *name, const CallTimes &times, const char *goal) {
        std::printf("%-36s mean %7.3f ms wall (%7.3f ms CPU), max %7.3f ms%s\n", name, times.mean,
            times.cpuMean, times.max, goal);
    };
    printCalls("GetItemCliente:", client, "  (goal <= 2 ms)");
    printCalls("GetQuanteAuto:", count, "");
    printCalls("GetDatiAuto:", row, "");
    printCalls("ListEquipment:", list, "");

    // The search grid's list: opened on the connection it uses, every row fetched.
    // The search dialog's columns and order.
    const QString columns = QStringLiteral(
        "SELECT progressivo, ID, RagioneSociale, Indirizzo, citta, provincia, cap, Fornitore FROM clienti");
    // Kept apart from the columns because a WHERE clause has to go between them. The collation is
    // not one of SQLite's own, so these queries need a connection that knows it.
    const QString order = QStringLiteral(" ORDER BY RagioneSociale COLLATE PLICORA");
    const QString sql = columns + QStringLiteral(" WHERE plicora_prefix(RagioneSociale, ?)") + order;
    // The grid fetches 256 rows at a time, as QSqlQueryModel does.
    for (const int wanted : { 256, 0 }) {
        // Lives outside the lambda so the count of the last of the 20 calls can be printed; each
        // call starts it again from zero.
        int rows = 0;
        const CallTimes times = timeCalls(20, [&](int) {
            // Opening the archive and getting the connection are inside the timed call, so each
            // figure includes them.
            const ArchiveDatabase db = ArchiveDatabase::open(archive);
            QSqlQuery query(db.qtConnection(QStringLiteral("bench")));
            // Must be set before the query runs; it lets Qt drop the rows already passed instead
            // of caching them.
            query.setForwardOnly(true);
            query.exec(columns + order);
            rows = 0;
            // A limit of 0 means every row. The limit is tested before next(), so with 256 the
            // 257th row is never fetched.
            while ((wanted == 0 || rows < wanted) && query.next())
                ++rows;
        });
        std::printf("whole list, %-24s %6d rows, mean %7.2f ms wall (%7.2f ms CPU), max %7.2f ms\n",
            wanted ? "first rows:" : "every row:", rows, times.mean, times.cpuMean, times.max);
    }
    for (const char *prefix : { "r", "ro", "ross", "de ", "zz" }) {
        for (const int wanted : { 256, 0 }) {
            int rows = 0;
            const CallTimes times = timeCalls(20, [&](int) {
                const ArchiveDatabase db = ArchiveDatabase::open(archive);
                QSqlQuery query(db.qtConnection(QStringLiteral("bench")));
                query.setForwardOnly(true);
                query.prepare(sql);
                query.addBindValue(QString::fromUtf8(prefix));
                query.exec();
                rows = 0;
                while ((wanted == 0 || rows < wanted) && query.next())
                    ++rows;
            });
            // The starred width pads after the closing quote to keep the columns aligned: three
            // spaces for a one-letter prefix, none for one of four.
            std::printf(
                "name-prefix list '%s', %-10s%*s %6d rows, mean %7.2f ms wall (%7.2f ms CPU), max %7.2f ms  "
                "(goal <= 20 ms)\n",
                prefix, wanted ? "first rows" : "every row", int(4 - std::strlen(prefix)), "", rows,
                times.mean, times.cpuMean, times.max);
        }
    }
    // The databases and queries were local to the lambdas and are gone by now; Qt warns if a
    // connection is removed while something still uses it.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));

    std::printf("archive reads during the reader calls: %d  (no rescans expected)\n",
        SnapshotCache::archiveReads() - readsBefore);
    std::printf("peak RSS of this process:            %ld KiB (%.1f MiB; goal < 200 MiB; %.1f MiB before the "
                "bare scans)\n",
        peakRssKiB(), double(peakRssKiB()) / 1024, double(rssBeforeScan) / 1024);
    // The goals are only printed beside the figures; missing one does not change the exit code.
    return 0;
}
