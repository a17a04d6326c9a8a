// plicora-merge on many letters: offices side by side, one file per letter,
// the memory of the whole run, and choosing 50,000 recipients.
//
//   bench_batch [--letters 1000] [--memory-letters 5000] [--clients 50000]
//
// Runs the real command with the real LibreOffice, headless. Measures, in
// one run:
//   - N letters to one PDF with --jobs 2 against --jobs 1;
//   - --split of N letters to PDF against the one-file PDF (both --jobs 2);
//   - the peak memory (proportional set size, so libraries shared by two
//     offices count once) of the command and all its processes for M
//     letters to one PDF;
//   - choosing every client of a 50,000-client archive, as --all does
//     before the first letter is built (snapshot cold and warm).

#include "bench/support/ProcessMemory.h"
#include "archive/core/RecipientSelection.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/database/SnapshotCache.h"
#include "tests/support/odf/OdfFixture.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

using ProcessMemory::processTree;
using ProcessMemory::pssKiB;

struct Run
{
    double seconds = 0;
    qint64 peakKiB = 0;
};

Run runMerge(const QStringList &arguments, const QProcessEnvironment &environment, bool watchMemory)
{
    QProcess merge;
    merge.setProcessEnvironment(environment);
    merge.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    merge.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    if (!merge.waitForStarted())
        qFatal("plicora-merge does not start");
    Run run;
    while (!merge.waitForFinished(watchMemory ? 100 : 1000)) {
        if (!watchMemory)
            continue;
        qint64 total = 0;
        for (const qint64 pid : processTree(merge.processId()))
            total += pssKiB(pid);
        run.peakKiB = std::max(run.peakKiB, total);
    }
    run.seconds = seconds(timer);
    if (merge.exitStatus() != QProcess::NormalExit || merge.exitCode() != 0)
        qFatal("plicora-merge failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    return run;
}

void writeIds(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int id = 1; id <= count; ++id)
        file.write(QByteArray::number(id) + '\n');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int letters = 1000;
    int memoryLetters = 5000;
    int clients = 50000;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const int value = arguments.at(i + 1).toInt();
        if (arguments.at(i) == QLatin1String("--letters"))
            letters = value;
        else if (arguments.at(i) == QLatin1String("--memory-letters"))
            memoryLetters = value;
        else if (arguments.at(i) == QLatin1String("--clients"))
            clients = value;
    }

    QTemporaryDir work;
    // PLICORA_BENCH_KEEP=1 keeps the archive, prototype and outputs to look at.
    work.setAutoRemove(qEnvironmentVariableIsEmpty("PLICORA_BENCH_KEEP"));
    if (!work.autoRemove())
        out << "work folder: " << work.path() << Qt::endl;
    const QString cache = work.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    AppPaths::setProgramFolder(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("HOME"), work.path());

    const QString archive = work.filePath(QStringLiteral("off.mdb"));
    jet::writeDatabase(archive, jet::syntheticArchive(clients, clients * 7 / 5));
    {
        QFile file(archive);
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(
                QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
            qFatal("cannot age the archive");
    }
    const QString prototype = work.filePath(QStringLiteral("prototipo.odt"));
    OdfFixture::letter(OdfFixture::clientFieldParagraphs()).write(prototype);

    // Choosing every client, as --all does before the first letter.
    double coldSelect = 0;
    double warmSelect = 0;
    qsizetype selected = 0;
    for (double *measure : { &coldSelect, &warmSelect }) {
        QElapsedTimer timer;
        timer.start();
        SelectionCriteria everyone;
        everyone.all = true;
        QList<Recipient> chosen;
        RecipientSelection::appendNew(
            chosen, RecipientSelection::byName(ArchiveDatabase::open(archive), everyone));
        *measure = seconds(timer);
        selected = chosen.size();
    }

    const QString ids = work.filePath(QStringLiteral("ids.txt"));
    const QString manyIds = work.filePath(QStringLiteral("ids-many.txt"));
    writeIds(ids, letters);
    writeIds(manyIds, memoryLetters);
    const QStringList common { "--prototype", prototype, "--archive", archive };
    // A first run warms the disk cache and both offices' profiles: enough
    // letters for two shares, or the second office would make its profile
    // during the timed run.
    runMerge(
        common + QStringList { "--clients-file", ids, "--out", work.filePath("warm.pdf"), "--jobs", "2" },
        environment, false);

    const Run one = runMerge(
        common + QStringList { "--clients-file", ids, "--out", work.filePath("uno.pdf"), "--jobs", "1" },
        environment, false);
    const Run two = runMerge(
        common + QStringList { "--clients-file", ids, "--out", work.filePath("due.pdf"), "--jobs", "2" },
        environment, false);
    const Run split = runMerge(
        common + QStringList { "--clients-file", ids, "--split", work.filePath("lettere"), "--jobs", "2" },
        environment, false);
    const Run memory = runMerge(common
            + QStringList { "--clients-file", manyIds, "--out", work.filePath("molte.pdf"), "--jobs", "2" },
        environment, true);

    out << QStringLiteral("cores: %1\n").arg(QThread::idealThreadCount());
    out << QStringLiteral("select --all of %1 clients: %2 s (snapshot cold), %3 s (warm)   goal < 1 s\n")
               .arg(selected)
               .arg(coldSelect, 0, 'f', 3)
               .arg(warmSelect, 0, 'f', 3);
    out << QStringLiteral("%1 letters to one PDF: --jobs 1 %2 s, --jobs 2 %3 s, ratio %4   goal <= 0.65\n")
               .arg(letters)
               .arg(one.seconds, 0, 'f', 2)
               .arg(two.seconds, 0, 'f', 2)
               .arg(two.seconds / one.seconds, 0, 'f', 2);
    out << QStringLiteral("%1 letters --split PDF: %2 s, ratio to one file (--jobs 2) %3   goal <= 1.3\n")
               .arg(letters)
               .arg(split.seconds, 0, 'f', 2)
               .arg(split.seconds / two.seconds, 0, 'f', 2);
    out << QStringLiteral(
        "%1 letters to one PDF (--jobs 2): %2 s, peak memory of all processes %3 MiB   goal < 1024\n")
               .arg(memoryLetters)
               .arg(memory.seconds, 0, 'f', 2)
               .arg(double(memory.peakKiB) / 1024, 0, 'f', 0);
    return 0;
}
