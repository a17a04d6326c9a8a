// Click to visible: the generation run for 10, 100 and 1,000 recipients
// with the office already started, next to LibreOffice showing the
// finished document (the same office opening the same document visible and
// untitled, lo_show.py) and LibreOffice's own MailMerge service doing the
// whole work (lo_mailmerge.py, Python UNO, CSV source).
//
//   xvfb-run -a bench_merge [--sizes 10,100,1000] [--repeat 1] [--no-peer]
//
// Needs a display (the output is shown) and, for the peer, python3-uno,
// libreoffice-base-nogui and libreoffice-base-drivers.

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "merge/core/GenerationRun.h"
#include "merge/core/MergedDocument.h"
#include "merge/core/RunObserver.h"
#include "platform/core/AppPaths.h"
#include "platform/core/MessageBoxService.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "tests/support/odf/OdfFixture.h"
#include "tools/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <csignal>

namespace {

QTextStream out(stdout);

// The prototype has no equipment marker: nothing is ever chosen.
class QuietObserver : public RunObserver
{
public:
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &, const QList<EquipmentRow> &) override
    {
        return std::nullopt;
    }
};

class PrintedMessages : public MessageBoxService
{
public:
    void show(Icon, const QString &title, const QString &text) override
    {
        QTextStream(stderr) << title << ": " << text << Qt::endl;
    }
    bool ask(const QString &, const QString &) override { return true; }
};

// Every field is quoted, so commas and line breaks inside a client's note stay within it. Inner
// quotes are doubled: Bar "Roma" becomes "Bar ""Roma""", and a null becomes a pair of quotes with
// nothing between.
QString csvField(const QVariant &value)
{
    QString text = value.isNull() ? QString() : value.toString();
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The same clients for the peer, one CSV per size.
void writeCsv(const Archive &archive, const QString &folder, int count)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/clienti.csv"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    QTextStream csv(&file);
    // These names follow the order of the SELECT below. The rows are written by column position,
    // so a column moved in one list must move in the other too, or the peer gets values under the
    // wrong heading.
    csv << "ID,CodCli,RagioneSociale,Indirizzo,Citta,Provincia,Cap,PartitaIva,CodiceFiscale,Tele1,Tele2,"
           "Cellu,"
           "NoteCliente,EMail\n";
    Snapshot rows
        = ArchiveDatabase::open(archive.path())
              .openSnapshot(QStringLiteral("SELECT ID, codcli, RagioneSociale, Indirizzo, Citta, "
                                           "Provincia, Cap, PartitaIva, CodiceFiscale, Tele1, Tele2, "
                                           "Cellu, NoteCliente, email FROM clienti ORDER BY ID LIMIT ?"),
                  { count });
    for (; !rows.isEof(); rows.moveNext()) {
        QStringList fields;
        for (int column = 0; column < rows.columnCount(); ++column)
            fields.append(csvField(rows.value(column)));
        csv << fields.join(QLatin1Char(',')) << '\n';
    }
}

// Uses the same order and limit as writeCsv. With one list read for the largest size, its first n
// entries are therefore the n clients in that size's CSV, and both programs merge the same
// clients.
QList<Recipient> clientIds(const Archive &archive, int count)
{
    QList<Recipient> ids;
    Snapshot rows
        = ArchiveDatabase::open(archive.path())
              .openSnapshot(QStringLiteral("SELECT ID FROM clienti ORDER BY ID LIMIT ?"), { count });
    for (; !rows.isEof(); rows.moveNext())
        ids.append({ ClientId(rows.value(0).toString()) });
    return ids;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Measure
{
    double buildAndSave = 0;
    double clickToVisible = 0;
    double officeStart = 0;
    double officeShows = 0; // LibreOffice showing the finished document
};

// LibreOffice alone opening `document` visible and untitled, in the office
// that accepts UNO on `pipe`.
double officeShowing(const QString &pipe, const QString &document)
{
    QProcess show;
    show.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    show.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(PLICORA_BENCH_DIR "/lo_show.py"), pipe, document });
    if (!show.waitForFinished(-1) || show.exitCode() != 0)
        qFatal("lo_show.py failed");
    const QString line = QString::fromUtf8(show.readAllStandardOutput()).trimmed();
    if (!line.startsWith(QLatin1String("show ")))
        qFatal("lo_show.py said %s", qPrintable(line));
    return line.mid(5).toDouble();
}

Measure measure(
    const Archive &archive, const QString &prototype, const QList<Recipient> &ids, const QString &work)
{
    Measure result;
    QuietObserver observer;
    PrintedMessages messages;

    // Our own part alone: the document built and saved, no office.
    {
        QElapsedTimer timer;
        timer.start();
        LibreOffice unused;
        QList<Recipient> letters = ids;
        const std::unique_ptr<TextDocument> output = MergedDocument::build(
            archive, MergedDocument::loadPrototype(unused, prototype), letters, observer);
        output->save(work + QStringLiteral("/solo-build.odt"));
        result.buildAndSave = seconds(timer);
    }

    // A fresh office, started and ready before the click.
    LibreOffice office;
    QElapsedTimer timer;
    timer.start();
    office.startInBackground();
    const QString tiny = work + QStringLiteral("/avvio.odt");
    OdfFixture::letter({ QStringLiteral("avvio") }).write(tiny);
    office.convert(tiny, work + QStringLiteral("/avvio.docx"));
    result.officeStart = seconds(timer);
    // The first window an office shows costs it more than any later one
    // (toolbars, icons, fonts): shown once before, it favours neither the
    // run nor LibreOffice showing its result after it.
    officeShowing(office.pipeName(), tiny);

    GenerationRun run(office, archive, observer, messages);
    timer.restart();
    if (run.run(prototype, ids) != GenerationRun::Outcome::Completed)
        qFatal("the run failed");
    result.clickToVisible = seconds(timer);
    result.officeShows = officeShowing(office.pipeName(), work + QStringLiteral("/solo-build.odt"));

    // The shown document keeps the office alive: end it, it is ours.
    if (const qint64 pid = office.processId(); pid > 0)
        ::kill(-pid_t(pid), SIGTERM);
    return result;
}

// Runs the peer once for all sizes and returns seconds by label. main looks for the labels "merge
// 10", "merge 100" and so on, and for "startup".
QMap<QString, double> runPeer(const QString &work, const QList<int> &sizes)
{
    QStringList arguments { QStringLiteral(PLICORA_BENCH_DIR "/lo_mailmerge.py"), work };
    for (int n : sizes)
        arguments.append(QString::number(n));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral("/usr/bin/python3"), arguments);
    // -1 waits without limit; the default of 30 seconds could cut off a large merge.
    if (!peer.waitForFinished(-1) || peer.exitCode() != 0)
        qFatal("lo_mailmerge.py failed");
    QMap<QString, double> results;
    for (const QString &line : QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The last word is the time and the words before it are the label: "merge 100 2.5" is
        // stored as "merge 100" with 2.5. Lines with fewer than two words are skipped.
        if (parts.size() >= 2) {
            const double value = parts.takeLast().toDouble();
            results.insert(parts.join(QLatin1Char(' ')), value);
        }
    }
    return results;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes { 10, 100, 1000 };
    int repeat = 1;
    bool withPeer = true;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--no-peer")) {
            withPeer = false;
        } else if (arguments.at(i) == QLatin1String("--repeat") && i + 1 < arguments.size()) {
            repeat = std::max(arguments.at(++i).toInt(), 1);
        } else if (arguments.at(i) == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString &n : arguments.at(++i).split(QLatin1Char(',')))
                sizes.append(n.toInt());
        } else {
            QTextStream(stderr) << "uso: bench_merge [--sizes 10,100,1000] [--repeat 1] [--no-peer]\n";
            return 2;
        }
    }
    if (!LibreOffice::canShowWindows()) {
        QTextStream(stderr) << "bench_merge needs a display: run it as  xvfb-run -a bench_merge\n";
        return 2;
    }

    // Everything, the office's profile included, stays in a private folder.
    QTemporaryDir work;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
    AppPaths::setProgramFolder(work.path());
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    const Archive archive(work.filePath(QStringLiteral("off.mdb")));
    jet::writeDatabase(archive.path(), jet::syntheticArchive(largest, 0));
    {
        // A real archive was not written a moment ago; a fresh one would be
        // read anew at every open until its time stamp settles.
        QFile file(archive.path());
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(
                QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
            qFatal("cannot age the archive");
    }
    const QList<Recipient> ids = clientIds(archive, largest);
    // The recipients were loaded when they were listed: the archive is warm.
    GetItemCliente(archive, ids.first().clientId);
    const QString prototype = work.filePath(QStringLiteral("prototipo.odt"));
    OdfFixture::letter(OdfFixture::clientFieldParagraphs()).write(prototype);
    for (int n : sizes)
        writeCsv(archive, work.filePath(QStringLiteral("csv-%1").arg(n)), n);

    // At the click the program is warm: its libraries loaded, the archive read.
    {
        QuietObserver observer;
        LibreOffice unused;
        QList<Recipient> warm = ids.mid(0, 10);
        MergedDocument::build(archive, MergedDocument::loadPrototype(unused, prototype), warm, observer)
            ->save(work.filePath(QStringLiteral("warm.odt")));
    }

    // The last round of each size is kept for the table.
    QMap<int, Measure> ours;
    for (int round = 1; round <= repeat; ++round) {
        for (int n : sizes) {
            try {
                ours.insert(n, measure(archive, prototype, ids.mid(0, n), work.path()));
            } catch (const std::exception &e) {
                QTextStream(stderr) << "bench_merge: " << QString::fromLocal8Bit(e.what()) << Qt::endl;
                return 1;
            }
            const Measure &m = ours[n];
            out << QStringLiteral("plicora %1: click to visible %2 s; LibreOffice showing the finished "
                                  "document %3 s; ratio %4   goal <= 1.3")
                       .arg(n)
                       .arg(m.clickToVisible, 0, 'f', 3)
                       .arg(m.officeShows, 0, 'f', 3)
                       .arg(m.clickToVisible / m.officeShows, 0, 'f', 2)
                << Qt::endl;
        }
    }
    const QMap<QString, double> peer = withPeer ? runPeer(work.path(), sizes) : QMap<QString, double>();

    out << "\nrecipients | Plicora click->visible | (build+save) | ms/letter | LO MailMerge | ms/letter | "
           "ratio\n";
    for (int n : sizes) {
        const Measure &m = ours[n];
        const double other = peer.value(QStringLiteral("merge %1").arg(n), 0);
        out << QStringLiteral("%1 | %2 s | %3 s | %4 | %5 | %6 | %7\n")
                   .arg(n, 10)
                   .arg(m.clickToVisible, 0, 'f', 3)
                   .arg(m.buildAndSave, 0, 'f', 3)
                   .arg(1000 * m.clickToVisible / n, 0, 'f', 2)
                   .arg(other > 0 ? QStringLiteral("%1 s").arg(other, 0, 'f', 3) : QStringLiteral("-"))
                   .arg(other > 0 ? QString::number(1000 * other / n, 'f', 2) : QStringLiteral("-"))
                   .arg(other > 0 ? QStringLiteral("%1x").arg(other / m.clickToVisible, 0, 'f', 1)
                                  : QStringLiteral("-"));
    }
    // The quickest start of the runs: the goal is measured against it.
    double start = ours.first().officeStart;
    for (const Measure &m : ours)
        start = std::min(start, m.officeStart);
    out << QStringLiteral(
        "\noffice start-up: Plicora's LibreOffice to its first conversion %1 s (quickest of %2)")
               .arg(start, 0, 'f', 3)
               .arg(ours.size());
    if (peer.contains(QStringLiteral("startup")))
        out << QStringLiteral("; peer's soffice to connected %1 s")
                   .arg(peer.value(QStringLiteral("startup")), 0, 'f', 3);
    out << Qt::endl;
    return 0;
}
