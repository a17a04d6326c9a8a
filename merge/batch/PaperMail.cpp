/*
 * Puts clients' addresses on label sheets or envelopes, prints a test sheet for adjusting a
 * printer, and lists the label sheets that can be used. The two that make a document first settle
 * the layout with layoutFor(), then give writeDocument() a function that builds the pages; it
 * saves them as ODT, has LibreOffice convert them and prints the result if asked. Progress goes to
 * `out`, warnings and errors to `err`, and the return value is one of the BatchOptions exit codes.
 * The printer helpers at the end share one set of print options.
 */
#include "merge/batch/PaperMail.h"

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "merge/post/LabelCatalogue.h"
#include "merge/post/PostSettings.h"
#include "merge/post/PostalRun.h"
#include "platform/core/AppPaths.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/Utf8Text.h"
#include "platform/office/LibreOffice.h"
#include "platform/print/Printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace {

// An envelope's top left corner holds a few lines; a longer file is not a
// sender but a mistake.
constexpr qint64 largestSenderFile = 4096;

// Shared by checkPrinter() and print(), so that a printer is checked for the very options the job
// will use, the duplex choice included.
PrintOptions printOptions(const BatchOptions &options)
{
    PrintOptions printing = options.printing;
    printing.duplex = options.duplex;
    return printing;
}

// The printer's offset: the one given, kept for that printer from now on,
// or the one kept for it; capitals as the settings say.
PostalLayout layoutFor(const BatchOptions &options, SettingsStore &settings)
{
    PostalLayout layout;
    layout.capitals = PostSettings::capitals(settings);
    // Stored before it is read back below, so a new offset already applies to this run. It stays
    // stored even if the run fails later. Being optional, an offset of zero is distinct from none
    // given and replaces the kept one.
    if (options.labelsOffset)
        PostSettings::setOffset(settings, options.printer, *options.labelsOffset);
    layout.offsetMm = PostSettings::offset(settings, options.printer);
    return layout;
}

// Goes by options.labels, the same test that decides between labels and envelopes when the
// document is built.
QString madeLine(const BatchOptions &options, int count)
{
    if (options.labels)
        return count == 1 ? QStringLiteral("Scritta 1 etichetta")
                          : QStringLiteral("Scritte %1 etichette").arg(count);
    return count == 1 ? QStringLiteral("Scritta 1 busta") : QStringLiteral("Scritte %1 buste").arg(count);
}

// Makes the document of `make` (throws DescribedError), converts it at
// `target` and, with --print, prints it as a job named `title`; `target`
// empty: only printed.
int writeDocument(const BatchOptions &options, Printer &printer, const QString &target, QTextStream &out,
    QTextStream &err, const std::function<PostalRun()> &make, const std::function<QString(int)> &made,
    const QString &title)
{
    // Prints the reason and yields the exit code in one go, so that a failing step can simply
    // return it.
    const auto fail = [&err](const QString &line) {
        err << "plicora-merge: " << line << Qt::endl;
        return int(BatchOptions::Failed);
    };
    // The folder and its contents are deleted when this function returns, on failure too. With an
    // empty `target` the PDF lives in here, so it has to be handed to the printer before then.
    const QTemporaryDir work(AppPaths::cacheFolder() + QStringLiteral("/post-XXXXXX"));
    if (!work.isValid())
        return fail(
            QStringLiteral("Impossibile creare una cartella di lavoro in %1").arg(AppPaths::cacheFolder()));
    const QString document = target.isEmpty() ? work.filePath(QStringLiteral("stampa.pdf")) : target;
    int jobId = 0;
    try {
        // Called inside the try so that a DescribedError thrown while the pages are built ends as
        // a message and Failed, like one from the conversion or the printer.
        const PostalRun run = make();
        const QString odt = work.filePath(QStringLiteral("posta.odt"));
        run.document.save(odt);
        {
            // The block ends the LibreOffice object's life as soon as the PDF is made, before the
            // printing starts.
            LibreOffice office;
            office.convert(odt, document);
        }
        // Comes before the printing, because by now the file exists: if the printer then refuses
        // the job, the user has still been told where the document is, and it stays there.
        if (!options.quiet && !target.isEmpty())
            out << made(run.count) << QStringLiteral(" in ") << QDir::toNativeSeparators(target) << Qt::endl;
        if (options.print)
            jobId = PaperMail::print(printer, options, document, title);
    } catch (const DescribedError &e) {
        return fail(e.description());
    }
    if (options.print && !options.quiet)
        out << PaperMail::printedLine(options, jobId) << Qt::endl;
    return BatchOptions::Written;
}

} // namespace

namespace PaperMail {

// An empty path gives an empty list, meaning no sender, while nullopt means that the file was
// refused and `error` says why. A file of blank lines also gives an empty list.
std::optional<QStringList> readSender(const QString &path, QString &error)
{
    if (path.isEmpty())
        return QStringList();
    const QString shown = QDir::toNativeSeparators(path);
    if (const QString problem = ReadableFile::problem(path); !problem.isEmpty()) {
        error = QStringLiteral("Mittente illeggibile (%1): %2").arg(shown, problem);
        return std::nullopt;
    }
    QFile file(path);
    // The size is tested before anything is read: 4096 bytes still pass, 4097 do not. A file that
    // fails to open gets the same message.
    if (QFileInfo(path).size() > largestSenderFile || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Mittente illeggibile (%1): atteso un breve testo, poche righe").arg(shown);
        return std::nullopt;
    }
    const std::optional<QString> text = Utf8Text::decode(file.readAll());
    if (!text) {
        error = Utf8Text::notUtf8(path);
        return std::nullopt;
    }
    QStringList lines;
    // Trimming also takes off the \r of Windows line ends. "Studio\r\n\r\n  Via Roma 1\n" splits
    // into four pieces and gives two lines, "Studio" and "Via Roma 1".
    for (const QString &line : text->split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// Exactly one kind is made per call: labels if options.labels is set, otherwise envelopes, and
// then options.envelope must hold a value because it is dereferenced. `sender` is used for
// envelopes only. The lambdas capture by reference, which holds because writeDocument() calls them
// before it returns.
int writeLabelsOrEnvelopes(const Archive &archive, const QList<Recipient> &letters,
    const BatchOptions &options, const QStringList &sender, Printer &printer, const QString &target,
    SettingsStore &settings, QTextStream &out, QTextStream &err)
{
    const PostalLayout layout = layoutFor(options, settings);
    return writeDocument(
        options, printer, target, out, err,
        [&] {
            // One entry per letter, in the order of the letters: a client with two letters is
            // entered twice, so the addresses can be matched to the letters.
            QList<ClientRecordData> clients;
            for (const Recipient &letter : letters)
                clients.append(GetItemCliente(archive, letter.clientId));
            const PostalRun run = options.labels
                ? PostalRun::labels(clients, *options.labels, options.labelsSkip, layout)
                : PostalRun::envelopes(clients, *options.envelope, sender, layout);
            // Told before anything is printed.
            for (const QString &client : run.incomplete)
                err << QStringLiteral("plicora-merge: indirizzo incompleto: ") << client << Qt::endl;
            for (const QString &client : run.cut)
                err << QStringLiteral(
                    "plicora-merge: indirizzo troncato, troppo lungo anche a caratteri piccoli: ")
                    << client << Qt::endl;
            if (run.senderCut)
                err << QStringLiteral("plicora-merge: mittente troncato, troppo lungo anche a caratteri "
                                      "piccoli per il suo spazio sulla busta (80 x 25 mm)")
                    << Qt::endl;
            return run;
        },
        [&](int count) { return madeLine(options, count); },
        options.labels ? QStringLiteral("Etichette") : QStringLiteral("Buste"));
}

// Returns Failed only when the catalogue itself is empty; a search that matches nothing is
// answered on `out` and still counts as Written.
int listLabelSheets(const BatchOptions &options, QTextStream &out, QTextStream &err)
{
    const LabelCatalogue catalogue = LabelCatalogue::load(LabelCatalogue::installedFolder());
    if (catalogue.isEmpty()) {
        err << QStringLiteral("plicora-merge: il catalogo dei fogli di etichette non è installato (pacchetto "
                              "glabels-data, in %1)")
                   .arg(LabelCatalogue::installedFolder())
            << Qt::endl;
        return BatchOptions::Failed;
    }
    // Without a search text the catalogue is asked for an empty one.
    const QList<LabelCatalogue::Sheet> sheets = catalogue.matching(options.labelsList.value_or(QString()));
    // Sheets no address fits on (mini labels) are left out, and counted.
    qsizetype unusable = 0;
    for (const LabelCatalogue::Sheet &sheet : sheets) {
        // The format's own check decides: a sheet with a problem is counted instead of shown. If 5
        // sheets match and 2 have a problem, 3 rows are printed and the closing line says 2.
        if (!sheet.format.problem().isEmpty()) {
            ++unusable;
            continue;
        }
        out << sheet.format.name << QStringLiteral(": ") << sheet.format.geometryText();
        if (!sheet.description.isEmpty())
            out << QStringLiteral(" (") << sheet.description << QLatin1Char(')');
        out << Qt::endl;
    }
    // Goes by the matches, not by the rows printed: when sheets match but none is usable, only the
    // count of those left out appears.
    if (sheets.isEmpty())
        out << QStringLiteral("Nessun foglio A4 del catalogo contiene \"%1\"").arg(*options.labelsList)
            << Qt::endl;
    else if (unusable > 0)
        out << QStringLiteral("(non elencati: %1 fogli di etichette troppo piccole per un indirizzo o fuori "
                              "dal foglio A4)")
                   .arg(unusable)
            << Qt::endl;
    return BatchOptions::Written;
}

// Needs options.labels to be set, since the sheet is drawn for that format.
int writeTestSheet(const BatchOptions &options, Printer &printer, SettingsStore &settings, QTextStream &out,
    QTextStream &err)
{
    // An offset given with this command is already stored and in the layout, so the sheet shows
    // its effect.
    const PostalLayout layout = layoutFor(options, settings);
    // An empty name is kept empty on purpose: writeDocument() takes that to mean print only and
    // uses a temporary PDF.
    const QString target = options.out.isEmpty() ? QString() : QFileInfo(options.out).absoluteFilePath();
    // Asked first, so that a printer that cannot do the job is reported before LibreOffice is
    // started or a file written.
    if (options.print) {
        try {
            checkPrinter(printer, options);
        } catch (const DescribedError &e) {
            err << "plicora-merge: " << e.description() << Qt::endl;
            return BatchOptions::Failed;
        }
    }
    // The count is ignored because there is one test sheet whatever the run reports.
    return writeDocument(
        options, printer, target, out, err, [&] { return PostalRun::testSheet(*options.labels, layout); },
        [](int) { return QStringLiteral("Scritto il foglio di prova"); }, QStringLiteral("Foglio di prova"));
}

// Returns the job's number, which printedLine() shows. Errors arrive as exceptions, which
// writeDocument() turns into a message and Failed.
int print(Printer &printer, const BatchOptions &options, const QString &pdfPath, const QString &title)
{
    return printer.print(options.printer, pdfPath, title, printOptions(options));
}

// Returns quietly when the printer will do; a refusal comes as a DescribedError, so a caller has
// to catch it.
void checkPrinter(Printer &printer, const BatchOptions &options)
{
    printer.check(options.printer, printOptions(options));
}

// An empty printer name stands for the default printer and is worded so. For a printer "Ufficio"
// and job 42 the line reads: Stampa accettata da "Ufficio": lavoro 42. It reports that the job was
// accepted, not that the paper has come out.
QString printedLine(const BatchOptions &options, int jobId)
{
    return QStringLiteral("Stampa accettata da %1: lavoro %2")
        .arg(options.printer.isEmpty() ? QStringLiteral("la stampante predefinita")
                                       : QStringLiteral("\"%1\"").arg(options.printer))
        .arg(jobId);
}

} // namespace PaperMail
