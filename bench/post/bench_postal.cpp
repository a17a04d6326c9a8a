// Address labels against letters: plicora-merge making 5,000 labels to one
// PDF next to 5,000 one-page letters to one PDF, in the same run, on a
// synthetic archive; time and peak memory of the command and all its
// processes (the offices included). Also the labels' document alone,
// without the office.
//
//   bench_postal [--clients 5000]
//
// Runs the real command with the real LibreOffice, headless.

#include "bench/support/ProcessMemory.h"
#include "merge/post/PostalRun.h"
#include "platform/core/AppPaths.h"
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

namespace {

QTextStream out(stdout);

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

using Run = ProcessMemory::Measured;

Run runMerge(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const Run run
        = ProcessMemory::run(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments, environment);
    if (run.exitCode != 0)
        qFatal("plicora-merge failed: %s", qPrintable(arguments.join(QLatin1Char(' '))));
    return run;
}

QString line(const QString &what, const Run &run, int count)
{
    // For 5,000 items in 60 s the share is 12.00 ms each; 1,048,576 KiB come out as 1024 MiB.
    return QStringLiteral("%1: %2 s (%3 ms each), peak memory of all processes %4 MiB\n")
        .arg(what)
        .arg(run.seconds, 0, 'f', 1)
        .arg(run.seconds * 1000 / count, 0, 'f', 2)
        .arg(double(run.peakKiB) / 1024, 0, 'f', 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int clients = 5000;
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--clients"))
        clients = arguments.at(2).toInt();

    QTemporaryDir work;
    const QString cache = work.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    AppPaths::setProgramFolder(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("HOME"), work.path());

    const QString archive = work.filePath(QStringLiteral("off.mdb"));
    jet::writeDatabase(archive, jet::syntheticArchive(clients, clients));
    const QString prototype = work.filePath(QStringLiteral("prototipo.odt"));
    OdfFixture::letter(OdfFixture::clientFieldParagraphs()).write(prototype);

    // The labels' document alone: address blocks fitted, ODF written.
    QList<ClientRecordData> records;
    for (int id = 1; id <= clients; ++id) {
        ClientRecordData record;
        record.ID = QString::number(id);
        record.RagioneSociale = QStringLiteral("Cliente di prova numero %1 S.r.l.").arg(id);
        record.Indirizzo = QStringLiteral("Via dell'Artigianato %1").arg(id % 200);
        record.Cap = QStringLiteral("40100");
        record.Citta = QStringLiteral("Bologna");
        record.Provincia = QStringLiteral("BO");
        records.append(record);
    }
    QString error;
    QElapsedTimer timer;
    timer.start();
    const PostalRun labels = PostalRun::labels(records, *LabelFormat::parse(QStringLiteral("3x8"), error), 0);
    labels.document.save(work.filePath(QStringLiteral("etichette.odt")));
    const double document = seconds(timer);

    const QStringList common { "--archive", archive, "--all", "--quiet" };
    // Warms the disk cache and the office's profile.
    runMerge(common + QStringList { "--labels", "3x8", "--out", work.filePath("caldo.pdf") }, environment);
    const Run labelRun = runMerge(
        common + QStringList { "--labels", "3x8", "--out", work.filePath("etichette.pdf") }, environment);
    const Run letterRun
        = runMerge(common + QStringList { "--prototype", prototype, "--out", work.filePath("lettere.pdf") },
            environment);

    out << QStringLiteral("%1 labels' document (3x8, %2 sheets) without the office: %3 s\n")
               .arg(clients)
               .arg(labels.document.pageCount())
               .arg(document, 0, 'f', 2);
    out << line(QStringLiteral("%1 labels to one PDF").arg(clients), labelRun, clients);
    // A sheet too many would be a blank page on the printer.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { work.filePath(QStringLiteral("etichette.pdf")) });
    info.waitForFinished();
    const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    out << QStringLiteral("labels' PDF: %1 pages\n")
               .arg(pagesLine.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1));
    out << line(QStringLiteral("%1 one-page letters to one PDF").arg(clients), letterRun, clients);
    out << QStringLiteral("labels / letters time: %1\n").arg(labelRun.seconds / letterRun.seconds, 0, 'f', 2);
    return 0;
}
