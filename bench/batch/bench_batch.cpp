// plicora-merge on many letters, next to LibreOffice doing only its own
// share of the work, and the memory of long runs.
//
//   bench_batch [--letters 1000] [--repeat 3] [--memory-letters 50000]
//               [--clients 50000] [--prototype FILE]
//
// Runs the real command with the real LibreOffice, headless. Measures, in
// one run:
//   - N letters from the archive to one PDF with one office and with two,
//     next to `soffice --convert-to pdf` of the same merged document
//     (written first by plicora-merge --out .odt) with one office, and of
//     its two halves side by side with two; every office on a warm profile
//     that records its version. Each pair is measured --repeat times;
//   - --split of N letters to PDF against the one-file PDF (both --jobs 2);
//   - the peak memory (proportional set size, so libraries shared by two
//     offices count once) of the command and all its processes for M
//     letters to one .odt and to one PDF (--memory-letters 0 skips them);
//   - choosing every client of a 50,000-client archive, as --all does
//     before the first letter is built (snapshot cold and warm).
// The prototype is the example letter unless --prototype names another.

#include "archive/core/RecipientSelection.h"
#include "bench/support/ProcessMemory.h"
#include "platform/core/AppPaths.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/office/OfficeProfile.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);
// Where each command's output goes (the batch warns of every client with
// several pieces of equipment); shown when it fails.
QString logFolder;
int logs = 0;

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

// Starts every command at once and waits for all; the time is the last
// one's, the memory the peak of all their processes together.
Run runTogether(const QList<QStringList> &commands, const QProcessEnvironment &environment, bool watchMemory)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &command : commands) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(QStringLiteral("%1/run-%2.txt").arg(logFolder).arg(++logs));
        process->start(command.first(), command.mid(1));
        if (!process->waitForStarted())
            qFatal("%s does not start", qPrintable(command.first()));
        processes.push_back(std::move(process));
    }
    Run run;
    for (const std::unique_ptr<QProcess> &process : processes) {
        while (!process->waitForFinished(watchMemory ? 100 : 1000)) {
            if (!watchMemory)
                continue;
            qint64 total = 0;
            for (const std::unique_ptr<QProcess> &other : processes) {
                if (other->state() == QProcess::Running)
                    for (const qint64 pid : processTree(other->processId()))
                        total += pssKiB(pid);
            }
            run.peakKiB = std::max(run.peakKiB, total);
        }
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
            qFatal("failed: %s (its output: %s/run-*.txt)",
                qPrintable(process->arguments().join(QLatin1Char(' '))), qPrintable(logFolder));
    }
    run.seconds = seconds(timer);
    return run;
}

void writeIds(const QString &path, int first, int last)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int id = first; id <= last; ++id)
        file.write(QByteArray::number(id) + '\n');
}

// LibreOffice on its own: soffice converting documents, each on a private
// profile that records the office's version and Italian settings, as
// Plicora's offices do.
class PlainOffice
{
public:
    PlainOffice(const QString &folder, const QProcessEnvironment &environment)
        : m_folder(folder)
        , m_environment(environment)
    {
        const QString version = OfficeProfile::installedVersion(QStringLiteral("soffice"));
        for (int number : { 1, 2 }) {
            if (!OfficeProfile::recordVersion(profile(number), version)
                || !OfficeProfile::recordItalianSettings(profile(number))
                || !OfficeProfile::recordBackgroundChecks(profile(number), false))
                qFatal("cannot prepare the profile %s", qPrintable(profile(number)));
        }
    }

    // `documents.at(i)` converted to PDF by office i + 1, all side by side.
    Run convert(const QStringList &documents) const
    {
        QList<QStringList> commands;
        for (qsizetype i = 0; i < documents.size(); ++i) {
            commands.append({ QStringLiteral("soffice"),
                QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(profile(int(i) + 1)).toString(),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                m_folder + QStringLiteral("/pdf-%1").arg(i + 1), documents.at(i) });
        }
        return runTogether(commands, m_environment, false);
    }

private:
    QString profile(int number) const { return m_folder + QStringLiteral("/profile-%1").arg(number); }

    QString m_folder;
    QProcessEnvironment m_environment;
};

QString ratio(double ours, double theirs)
{
    return QString::number(ours / theirs, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int letters = 1000;
    int repeat = 3;
    int memoryLetters = 50000;
    int clients = 50000;
    QString prototype = QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt");
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const int value = arguments.at(i + 1).toInt();
        if (name == QLatin1String("--letters"))
            letters = value;
        else if (name == QLatin1String("--repeat"))
            repeat = std::max(value, 1);
        else if (name == QLatin1String("--memory-letters"))
            memoryLetters = value;
        else if (name == QLatin1String("--clients"))
            clients = value;
        else if (name == QLatin1String("--prototype"))
            prototype = QFileInfo(arguments.at(i + 1)).absoluteFilePath();
    }
    clients = std::max({ clients, letters, memoryLetters });

    QTemporaryDir work;
    // PLICORA_BENCH_KEEP=1 keeps the archive, prototype and outputs to look at.
    work.setAutoRemove(qEnvironmentVariableIsEmpty("PLICORA_BENCH_KEEP"));
    if (!work.autoRemove())
        out << "work folder: " << work.path() << Qt::endl;
    logFolder = work.filePath(QStringLiteral("logs"));
    QDir().mkpath(logFolder);
    const QString cache = work.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    AppPaths::setProgramFolder(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("HOME"), work.path());
    // A batch never shows anything; the plain office must not either.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const QString archive = work.filePath(QStringLiteral("off.mdb"));
    jet::writeDatabase(archive, jet::syntheticArchive(clients, clients * 7 / 5));
    {
        QFile file(archive);
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(
                QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
            qFatal("cannot age the archive");
    }
    if (!QFileInfo::exists(prototype))
        qFatal("no prototype %s", qPrintable(prototype));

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

    const auto ids = [&](const QString &name, int first, int last) {
        const QString path = work.filePath(name);
        writeIds(path, first, last);
        return path;
    };
    const QString all = ids(QStringLiteral("ids.txt"), 1, letters);
    const QString firstHalf = ids(QStringLiteral("ids-1.txt"), 1, letters / 2);
    const QString secondHalf = ids(QStringLiteral("ids-2.txt"), letters / 2 + 1, letters);
    const QString merge = QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge");
    const auto plicora = [&](const QString &clients, const QString &target, const QStringList &more = {}) {
        return QStringList { merge, "--quiet", "--prototype", prototype, "--archive", archive,
            "--clients-file", clients, "--out", work.filePath(target) }
        + more;
    };
    const auto runPlicora = [&](const QString &clients, const QString &target, const QStringList &more = {},
                                bool watchMemory = false) {
        return runTogether({ plicora(clients, target, more) }, environment, watchMemory);
    };

    // The merged documents LibreOffice converts on its own: the whole run,
    // and its two halves for two offices.
    runPlicora(all, QStringLiteral("lettere.odt"));
    runPlicora(firstHalf, QStringLiteral("lettere-1.odt"));
    runPlicora(secondHalf, QStringLiteral("lettere-2.odt"));
    const PlainOffice plain(work.filePath(QStringLiteral("soffice")), environment);
    const QStringList whole { work.filePath(QStringLiteral("lettere.odt")) };
    const QStringList halves { work.filePath(QStringLiteral("lettere-1.odt")),
        work.filePath(QStringLiteral("lettere-2.odt")) };

    // Warm disk caches and every profile, ours and the plain office's:
    // enough letters for two shares, so that both our offices start.
    runPlicora(all, QStringLiteral("warm.pdf"), { "--jobs", "2" });
    plain.convert(halves);

    out << QStringLiteral("cores: %1, prototype: %2\n")
               .arg(QThread::idealThreadCount())
               .arg(QFileInfo(prototype).fileName());
    out << QStringLiteral("%1 letters to one PDF      | LibreOffice alone | Plicora | ratio (goal <= 1.15)\n")
               .arg(letters);
    for (int round = 1; round <= repeat; ++round) {
        for (int jobs : { 1, 2 }) {
            const Run theirs = plain.convert(jobs == 1 ? whole : halves);
            const Run ours
                = runPlicora(all, QStringLiteral("lettere.pdf"), { "--jobs", QString::number(jobs) });
            out << QStringLiteral("  round %1, %2 office%3        | %4 s | %5 s | %6\n")
                       .arg(round)
                       .arg(jobs)
                       .arg(jobs == 1 ? QStringLiteral(" ") : QStringLiteral("s"))
                       .arg(theirs.seconds, 7, 'f', 2)
                       .arg(ours.seconds, 5, 'f', 2)
                       .arg(ratio(ours.seconds, theirs.seconds));
            out.flush();
        }
    }

    const Run one = runPlicora(all, QStringLiteral("uno.pdf"), { "--jobs", "2" });
    QStringList split = plicora(all, QString());
    split.replace(split.indexOf(QStringLiteral("--out")), QStringLiteral("--split"));
    split.last() = work.filePath(QStringLiteral("lettere"));
    const Run each = runTogether({ split + QStringList { "--jobs", "2" } }, environment, false);
    out << QStringLiteral("%1 letters --split PDF: %2 s, one file %3 s, ratio %4   goal <= 1.3\n")
               .arg(letters)
               .arg(each.seconds, 0, 'f', 2)
               .arg(one.seconds, 0, 'f', 2)
               .arg(ratio(each.seconds, one.seconds));

    out << QStringLiteral("select --all of %1 clients: %2 s (snapshot cold), %3 s (warm)   goal < 1 s\n")
               .arg(selected)
               .arg(coldSelect, 0, 'f', 3)
               .arg(warmSelect, 0, 'f', 3);
    out.flush();

    if (memoryLetters > 0) {
        const QString many = ids(QStringLiteral("ids-many.txt"), 1, memoryLetters);
        for (const QString &format : { QStringLiteral("odt"), QStringLiteral("pdf") }) {
            const Run memory = runPlicora(many, QStringLiteral("molte.") + format, { "--jobs", "2" }, true);
            out << QStringLiteral(
                "%1 letters to one .%2 (--jobs 2): %3 s, peak memory of all processes %4 MiB"
                "   goal < %5\n")
                       .arg(memoryLetters)
                       .arg(format)
                       .arg(memory.seconds, 0, 'f', 2)
                       .arg(double(memory.peakKiB) / 1024, 0, 'f', 0)
                       .arg(format == QLatin1String("odt") ? 300 : 600);
            out.flush();
            QFile::remove(work.filePath(QStringLiteral("molte.") + format));
        }
    }
    return 0;
}
