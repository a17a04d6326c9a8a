// Builds form-letter outputs the way a generation run does (open the
// prototype, copy it, paste it at the end, replace the markers of that copy,
// page break) and times it against LibreOffice opening the result.
//
//   bench_document [--no-office] [--write-prototype PATH]

#include "platform/document/Clipboard.h"
#include "platform/document/DocumentError.h"
#include "platform/document/TextDocument.h"
#include "tests/support/odf/OdfFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <ctime>
#include <sys/resource.h>

namespace {

// Writes its own prototype, then has build open, copy, paste and fill it up to 1000 times, timing
// the building of the merged document apart from saving it. main does this for the prototype as
// written and, when soffice is found, for its round trip through LibreOffice, then again with
// pasteLetter. The files of the letter runs stay in the temporary directory, because the last
// stage hands them to runOffice together with a 1-copy and a 1000-copy document. A DocumentError
// while building ends the program with status 1, whereas a failed soffice run is only printed.
QTextStream out(stdout);

// Both members are UTF-8 literals that become QString on the call to replaceAll. The client values
// include & and <, which are markup in XML, a CR LF, two spaces in a row, a tab and a character
// outside the 16-bit range.
struct Field
{
    const char *marker;
    const char *value;
};

// Client fields in step order, then equipment fields.
const Field ClientFields[] = {
    { "//ID\\\\", "4711" },
    { "//CodCLI\\\\", "C-0042" },
    { "//RagioneSociale\\\\", "Rossi & Figli S.r.l. <Officina>" },
    { "//Indirizzo\\\\", "Via Garibaldi 12\r\nScala B" },
    { "//Citta\\\\", "Città di Castello" },
    { "//Provincia\\\\", "PG" },
    { "//Cap\\\\", "06012" },
    { "//PartitaIva\\\\", "01234567890" },
    { "//codicefiscale\\\\", "RSSMRA80A01C745X" },
    { "//tele1\\\\", "075 1234567" },
    { "//tele2\\\\", "075  7654321" },
    { "//cellu\\\\", "333 1234567" },
    { "//NoteCliente\\\\", "Cliente dal 1998\tpagamento 30 gg € 😀" },
    { "//EMail\\\\", "info@rossi.example" },
};
// Attrezzatura_Note and Attrezzatura_Codice do not occur in the prototype, so their searches find
// nothing: 14 + 5 = 19 markers are searched, 17 are there to replace.
const Field EquipmentFields[] = {
    { "//Attrezzatura_Modello\\\\", "Compressore XR-200" },
    { "//Attrezzatura_Dati\\\\", "Matricola 998877" },
    { "//Attrezzatura_Note\\\\", "Revisione annuale" },
    { "//Attrezzatura_DataProssimaManutenzione\\\\", "15/03/2025" },
    { "//Attrezzatura_Codice\\\\", "A-17" },
};

// A one-page letter with a letterhead (header with a picture), a table and
// 17 markers, some split across formatting runs; with `footerMarker` its
// footer shows the client's name.
void writePrototype(const QString &path, bool footerMarker = false)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    OdfFixture fixture;
    // P0 and P1 align alike, but only P0 names the master page. The first paragraph alone uses P0,
    // since a paragraph with a master page starts a new page and would split the letter if
    // repeated.
    fixture.automaticStyles = QStringLiteral(
        R"(<style:style style:name="P0" style:family="paragraph" style:master-page-name="Lettera">)"
        R"(<style:paragraph-properties fo:text-align="end"/></style:style>)"
        R"(<style:style style:name="P1" style:family="paragraph">)"
        R"(<style:paragraph-properties fo:text-align="end"/></style:style>)"
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="Tab1" style:family="table"><style:table-properties style:width="17cm" table:align="margins"/></style:style>)");
    fixture.body = QStringLiteral(
        R"(<text:p text:style-name="P0">Spett.le <text:span text:style-name="T1">//Ragione</text:span>Sociale\\</text:p>)"
        R"(<text:p text:style-name="P1">//Indirizzo\\</text:p>)"
        R"(<text:p text:style-name="P1">//Cap\\ //Citta\\ (//Provincia\\)</text:p>)"
        R"(<text:p>Cod. cliente //CodCLI\\ - n. //ID\\</text:p>)"
        R"(<text:p>P. IVA //PartitaIva\\ - C.F. //codicefiscale\\</text:p>)"
        R"(<text:p>Tel. //tele1\\ - Fax //tele2\\ - Cell. //cellu\\ - <text:span text:style-name="T1">//EMail\\</text:span></text:p>)"
        R"(<text:p/><text:p>Oggetto: manutenzione programmata</text:p>)"
        R"(<text:p>Gentile cliente, le ricordiamo che l'attrezzatura sotto indicata richiede la manutenzione )"
        R"(periodica prevista dal contratto. La preghiamo di contattarci per fissare un appuntamento.</text:p>)"
        R"(<table:table table:name="Attrezzatura" table:style-name="Tab1"><table:table-column table:number-columns-repeated="2"/>)"
        R"(<table:table-row><table:table-cell><text:p>Modello</text:p></table:table-cell><table:table-cell><text:p>//Attrezzatura_Modello\\</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row><table:table-cell><text:p>Dati</text:p></table:table-cell><table:table-cell><text:p>//Attrezzatura_Dati\\</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row><table:table-cell><text:p>Scadenza</text:p></table:table-cell><table:table-cell><text:p>//Attrezzatura_DataProssimaManutenzione\\</text:p></table:table-cell></table:table-row>)"
        R"(</table:table>)"
        R"(<text:p>Note: //NoteCliente\\</text:p><text:p/>)"
        R"(<text:p>Distinti saluti.</text:p><text:p text:style-name="P1">Il servizio clienti</text:p>)");
    fixture.styles = QStringLiteral(
        R"(<style:default-style style:family="paragraph"><style:text-properties fo:font-size="11pt"/></style:default-style>)"
        R"(<style:style style:name="Standard" style:family="paragraph"/>)");
    fixture.stylesAutomatic = QStringLiteral(
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties )"
        R"(fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" )"
        R"(fo:margin-left="2cm" fo:margin-right="2cm"/><style:header-style/></style:page-layout>)");
    // The %1 takes the footer or nothing. The footer text is an ordinary literal, not a raw one,
    // so it needs four backslashes to end its marker with two.
    fixture.masterStyles = QStringLiteral(
        R"(<style:master-page style:name="Lettera" style:page-layout-name="pm1">)"
        R"(<style:header><text:p>OFFICINA ESEMPIO - via dell'Industria 1 <draw:frame draw:name="Logo" )"
        R"(text:anchor-type="as-char" svg:width="1cm" svg:height="1cm"><draw:image xlink:href="Pictures/logo.png"/>)"
        R"(</draw:frame></text:p></style:header>%1</style:master-page>)"
        R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)")
                               .arg(footerMarker
                                       ? QStringLiteral("<style:footer><text:p>//RagioneSociale\\\\ - "
                                                        "riservato</text:p></style:footer>")
                                       : QString());
    // The name must equal the xlink:href of the header's image, or the letterhead would point at a
    // part that is not in the package.
    fixture.files.insert(QStringLiteral("Pictures/logo.png"), png);
    fixture.write(path);
}

// Replaces each occurrence of one marker within the copy and returns how many there were. Callers
// pass the same range for one marker after another, so it has to go on bounding the copy while
// values of other lengths replace the markers.
int replaceAll(TextDocument &document, const TextRange &copy, const QString &marker, const QString &value)
{
    int count = 0;
    TextPosition from = copy.start();
    while (const std::optional<TextRange> inserted = document.replaceNext(copy, from, marker, value)) {
        // Resuming behind the inserted value keeps the loop finite even if a value contains its
        // own marker.
        from = inserted->end();
        ++count;
    }
    return count;
}

// The machine is shared: processor time is what the engine costs, wall
// time what the user would wait here now.
qint64 cpuNs()
{
    timespec now;
    // This clock adds up all threads of this process but leaves out child processes, so soffice
    // needs the separate count in runOffice.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct BuildTimes
{
    qint64 buildNs = 0;
    qint64 saveNs = 0;
    qint64 buildCpuNs = 0;
    qint64 saveCpuNs = 0;
    // Adds up over all copies, as a check that the timed work was really done: with 17 markers
    // found in each copy, 10 copies give 170.
    int replaced = 0;
};

// With `letters` every copy is a letter of its own (pasteLetter), as a
// generation run pastes them.
BuildTimes build(
    const QString &prototype, int copies, const QString &output, bool reopen, bool letters = false)
{
    BuildTimes times;
    QElapsedTimer timer;
    timer.start();
    qint64 cpu = cpuNs();
    // Creating the empty document and opening the prototype fall inside the build time, because
    // both clocks are already running.
    auto document = TextDocument::createEmpty();
    Clipboard clipboard;
    std::unique_ptr<TextDocument> opened;
    for (int i = 0; i < copies; ++i) {
        // Without reopen only the first turn enters here, and later copies paste the fragment
        // already on the clipboard. With it, each copy also pays for opening, copying and
        // discarding a prototype.
        if (reopen || !opened) {
            opened = TextDocument::open(prototype);
            clipboard.setFragment(opened->copy(opened->range()));
        }
        // The end is asked for anew each time, because the document has grown since the last
        // paste. The returned range confines the searches below to this copy; searching the whole
        // document would make each copy dearer than the one before.
        const TextRange copy = letters
            ? document->pasteLetter(document->range().collapsedToEnd(), clipboard.fragment())
            : document->paste(document->range().collapsedToEnd(), clipboard.fragment());
        for (const Field &field : ClientFields)
            times.replaced += replaceAll(*document, copy, field.marker, field.value);
        bool equipment = false;
        // contains stands before || so that it runs for all five markers even after one is found,
        // which keeps the number of searches the same for each copy. The pass must finish before
        // the next loop, which removes the very markers it looks for.
        for (const Field &field : EquipmentFields)
            equipment = document->contains(copy, field.marker) || equipment;
        for (const Field &field : EquipmentFields)
            times.replaced += replaceAll(*document, copy, field.marker, equipment ? field.value : "");
        // Breaks go only between copies, 9 for 10 copies, since one after the last would leave an
        // empty page at the end.
        if (i + 1 < copies)
            document->insertPageBreak(copy.collapsedToEnd());
    }
    times.buildNs = timer.nsecsElapsed();
    times.buildCpuNs = cpuNs() - cpu;
    // Both clocks start over so that saving is measured alone. The final document is destroyed
    // only after the last reading, so its teardown is in neither figure.
    timer.restart();
    cpu = cpuNs();
    document->save(output);
    times.saveNs = timer.nsecsElapsed();
    times.saveCpuNs = cpuNs() - cpu;
    return times;
}

struct OfficeTimes
{
    // -1 marks a run that failed, and main prints it as it is, so it cannot be mistaken for a very
    // fast conversion.
    qint64 wallMs = -1;
    qint64 cpuMs = -1;
};

// Wall time of the whole soffice command, and the processor time of
// soffice and its children.
OfficeTimes runOffice(const QString &soffice, const QString &profile, const QStringList &arguments)
{
    // The system adds a child's time to this total only once the child has ended and been waited
    // for, so the second reading must come after waitForFinished. The total covers all children so
    // far, hence the difference. Seconds and microseconds are summed apart: 2 s and 1200000 µs
    // give 3200 ms.
    const auto childrenCpuMs = [] {
        rusage usage;
        getrusage(RUSAGE_CHILDREN, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 cpuBefore = childrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    // The profile option expects a file URL, not a path. A profile of its own keeps the run apart
    // from a LibreOffice the user may have open.
    process.start(soffice,
        QStringList { "-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless",
            "--norestore", "--nologo", "--nolockcheck" }
            + arguments);
    // The wait gives up after 15 minutes and also returns false if soffice could not be started. A
    // process still running then is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(900000) || process.exitCode() != 0) {
        out << "  soffice failed: " << process.readAll() << Qt::endl;
        return {};
    }
    return { timer.elapsed(), childrenCpuMs() - cpuBefore };
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool withOffice = !app.arguments().contains("--no-office");
    // Needs a path after the option; as the last argument it is ignored and the whole benchmark
    // runs.
    if (const qsizetype option = app.arguments().indexOf("--write-prototype");
        option > 0 && option + 1 < argc) {
        writePrototype(app.arguments().at(option + 1));
        return 0;
    }
    QTemporaryDir dir;
    // The result is also empty when soffice is not installed, so such a machine behaves as with
    // --no-office.
    const QString soffice = withOffice ? QStandardPaths::findExecutable("soffice") : QString();
    const QString profile = dir.filePath("profile");
    const QString converted = dir.filePath("converted");

    // The prototype as written here, and as LibreOffice writes it after a
    // round trip through .docx (the way Word prototypes reach the engine).
    QStringList prototypes { dir.filePath("prototipo.odt") };
    writePrototype(prototypes[0]);
    if (!soffice.isEmpty()) {
        runOffice(soffice, profile, { "--convert-to", "docx", "--outdir", converted, prototypes[0] });
        // The output keeps the input's base name, so writing into the first directory would
        // overwrite the prototype made above. Hence the separate "lo".
        runOffice(soffice, profile,
            { "--convert-to", "odt", "--outdir", dir.filePath("lo"), converted + "/prototipo.docx" });
        // The results of both conversions are dropped and only the file counts: if either step
        // fails, the benchmark goes on with one prototype.
        if (QFile::exists(dir.filePath("lo/prototipo.odt")))
            prototypes.append(dir.filePath("lo/prototipo.odt"));
    }

    try {
        out << "Document engine: one-page prototype, 17 markers (19 searched in step order, each repeated "
               "until "
               "not found, within the copy)"
            << Qt::endl;
        // Warm up: first use of the allocator, the folding tables, the disk cache.
        build(prototypes[0], 10, dir.filePath("warm.odt"), true);
        for (const QString &prototype : prototypes) {
            out << (prototype == prototypes[0] ? "Prototype written here"
                                               : "Prototype written by LibreOffice")
                << QStringLiteral(" (%1 bytes):").arg(QFileInfo(prototype).size()) << Qt::endl;
            for (const bool reopen : { true, false }) {
                out << (reopen ? " opened afresh for every copy:" : " opened once, pasted n times:")
                    << Qt::endl;
                for (const int copies : { 10, 100, 1000 }) {
                    // The name depends only on the number of copies, so later rounds overwrite the
                    // file. Its size is therefore read right after the build.
                    const QString output = dir.filePath(QStringLiteral("out%1.odt").arg(copies));
                    const BuildTimes times = build(prototype, copies, output, reopen);
                    // Processor time per copy covers build and save together: 250 ms for 100
                    // copies prints as 2.500.
                    out << QStringLiteral("  %1 copies: build %2 ms, save %3 ms, total %4 ms wall; "
                                          "%5 ms cpu (%6 ms/copy); %7 markers replaced, %8 KiB")
                               .arg(copies, 4)
                               .arg(ms(times.buildNs), 0, 'f', 1)
                               .arg(ms(times.saveNs), 0, 'f', 1)
                               .arg(ms(times.buildNs + times.saveNs), 0, 'f', 1)
                               .arg(ms(times.buildCpuNs + times.saveCpuNs), 0, 'f', 1)
                               .arg(ms(times.buildCpuNs + times.saveCpuNs) / copies, 0, 'f', 3)
                               .arg(times.replaced)
                               .arg(QFileInfo(output).size() / 1024)
                        << Qt::endl;
                }
            }
        }
        const QString withFooter = dir.filePath("piede.odt");
        writePrototype(withFooter, true);
        out << "As letters (pasteLetter), opened afresh for every copy, 1000 copies, three runs each:"
            << Qt::endl;
        for (const auto &[prototype, label] : { std::pair { prototypes[0], "header without markers" },
                 std::pair { withFooter, "marker in the footer  " } }) {
            QStringList runs;
            for (int run = 0; run < 3; ++run) {
                // The three runs write to the same file, and the last one stays for the
                // LibreOffice stage, which looks for it under these two names.
                const BuildTimes times = build(prototype, 1000,
                    dir.filePath(prototype == withFooter ? "letters-footer.odt" : "letters.odt"), true, true);
                runs.append(QStringLiteral("%1 ms cpu (%2 replaced)")
                                .arg(ms(times.buildCpuNs + times.saveCpuNs), 0, 'f', 1)
                                .arg(times.replaced));
            }
            out << "  " << label << ": " << runs.join(", ") << Qt::endl;
        }
        if (soffice.isEmpty())
            return 0;
        // The last prototype is the one LibreOffice wrote, if the round trip worked, otherwise the
        // one written here.
        build(prototypes.last(), 1, dir.filePath("one.odt"), true);
        build(prototypes.last(), 1000, dir.filePath("thousand.odt"), true);
    } catch (const DocumentError &error) {
        out << "DocumentError: " << error.description() << Qt::endl;
        return 1;
    }

    out << "LibreOffice, headless with a private profile, on the output of the last prototype "
           "(soffice start included; the 1-copy line is that overhead):"
        << Qt::endl;
    for (const char *format : { "txt", "pdf", "odt" }) {
        for (const QString &input : { dir.filePath("one.odt"), dir.filePath("thousand.odt"),
                 dir.filePath("letters.odt"), dir.filePath("letters-footer.odt") }) {
            // Each format gets its own directory, because converting odt to odt beside the input
            // would write over it.
            const OfficeTimes times = runOffice(soffice, profile,
                { "--convert-to", format, "--outdir", dir.filePath(QStringLiteral("office-") + format),
                    input });
            out << QStringLiteral("  convert-to %1, %2: %3 ms wall, %4 ms cpu")
                       .arg(QString::fromLatin1(format), 3)
                       .arg(input.endsWith("one.odt")                 ? "   1 copy  "
                               : input.endsWith("thousand.odt")       ? "1000 copies"
                               : input.endsWith("letters-footer.odt") ? "1000 letters, marker in the footer"
                                                                      : "1000 letters")
                       .arg(times.wallMs)
                       .arg(times.cpuMs)
                << Qt::endl;
        }
    }
    return 0;
}
