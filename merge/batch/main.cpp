// plicora-merge: the generation run without windows, for scripts and
// scheduled jobs. Writes the merged letters to an .odt, .docx or .pdf, or
// mails or faxes each client its letter (--send-mail, --send-fax).
#include "archive/core/Archive.h"
#include "archive/core/ArchiveLocation.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/BatchProgress.h"
#include "merge/batch/BatchView.h"
#include "merge/batch/MarkerCheck.h"
#include "merge/batch/PaperMail.h"
#include "merge/batch/SendByMail.h"
#include "merge/core/MergedDocument.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/WorkFolder.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/document/TextDocument.h"
#include "platform/mail/PasswordSource.h"
#include "platform/office/LibreOffice.h"
#include "platform/print/CupsPrinter.h"
#include "platform/print/PrintError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

// The archive is looked for as at start-up, but a batch never asks anyone.
class NoFileChooser : public FileChooser
{
public:
    QString openFile(const QString &, const QString &, const QStringList &) override { return {}; }
};

class NoMessageBox : public MessageBoxService
{
public:
    void show(Icon, const QString &, const QString &) override { }
    bool ask(const QString &, const QString &) override { return false; }
};

QString locateArchive()
{
    NoFileChooser files;
    NoMessageBox messages;
    ArchiveLocation location(files, messages);
    const QString fromIni = location.CaricaDatabase();
    return fromIni.isEmpty() ? location.RicercaDatabase() : fromIni;
}

// The archive as the run reads it: one snapshot, taken now. Throws
// DatabaseError when the file is not an archive with a client table.
Archive openForRun(const QString &path)
{
    Archive run = Archive(path).forRun();
    run.database().openSnapshot(QStringLiteral("SELECT COUNT(*) FROM clienti"));
    return run;
}

// Why the prototype cannot be used, in one line, or empty.
QString prototypeProblem(const QString &path)
{
    const QString problem = ReadableFile::problem(path);
    if (problem.isEmpty())
        return {};
    if (!QFileInfo::exists(path))
        return QStringLiteral("Prototipo non trovato: %1").arg(path);
    return QStringLiteral("Prototipo \"%1\" non utilizzabile: %2")
        .arg(QDir::toNativeSeparators(path), problem);
}

// Why the output cannot be written at `path`, in one line, or empty: asked
// before any work, so nobody waits for a run whose result cannot be kept.
QString outputProblem(const QString &path)
{
    return SafeWrite::refusal(path);
}

int terminalColumns()
{
    winsize size = {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// The letters to write: those given (--client, --clients-file) in order,
// then the maintenance reminders, then the records chosen by kind and name;
// a client already listed is skipped. On an unreadable or malformed list,
// or a given client the archive lacks, returns nullopt with one line in
// `error`. `stdinClosed`: the command was started without a standard input.
// Throws DatabaseError.
std::optional<QList<Recipient>> chooseRecipients(
    const BatchOptions &options, const ArchiveDatabase &archive, bool stdinClosed, QString &error)
{
    QList<ClientId> ids;
    for (const BatchOptions::Given &given : options.given) {
        if (!given.isFile) {
            ids.append(ClientId(given.value));
            continue;
        }
        QFile file;
        const bool fromStdin = given.value == QLatin1String("-");
        const QString source
            = fromStdin ? QStringLiteral("standard input") : QDir::toNativeSeparators(given.value);
        const bool opened = fromStdin ? !stdinClosed && file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(given.value), file.open(QIODevice::ReadOnly));
        if (!opened || (!fromStdin && !QFileInfo(given.value).isFile())) {
            error = QStringLiteral("Impossibile leggere l'elenco dei clienti %1").arg(source);
            return std::nullopt;
        }
        const std::optional<QList<ClientId>> listed
            = RecipientSelection::readIdentifiers(file, source, error);
        if (!listed)
            return std::nullopt;
        // A read that failed half way reads as a shorter list.
        if (file.error() != QFileDevice::NoError) {
            error = QStringLiteral("Impossibile leggere l'elenco dei clienti %1: %2")
                        .arg(source, file.errorString());
            return std::nullopt;
        }
        ids += *listed;
    }

    // A letter for a client the archive lacks would go out full of markers.
    QList<ClientId> missing;
    const QList<Recipient> given = RecipientSelection::byIds(archive, ids, &missing);
    if (!missing.isEmpty()) {
        QStringList named;
        for (const ClientId &id : std::as_const(missing))
            named.append(id.text());
        error = (missing.size() == 1
                ? QStringLiteral("Il cliente %1 non è nell'archivio: nessun documento scritto")
                : QStringLiteral("I clienti %1 non sono nell'archivio: nessun documento scritto"))
                    .arg(named.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    QList<Recipient> letters;
    RecipientSelection::appendNew(letters, given);
    if (options.selection.maintenanceDue)
        RecipientSelection::appendNew(
            letters, RecipientSelection::maintenanceDue(archive, *options.selection.maintenanceDue));
    RecipientSelection::appendNew(letters, RecipientSelection::byName(archive, options.selection));
    return letters;
}

// One run of the command, as a row of steps. Each step either lets the run
// go on (nullopt) or ends it with the exit code it returns, after saying why
// on standard error.
class BatchCommand
{
public:
    // `stdinClosed`: the command was started without a standard input.
    BatchCommand(const BatchOptions &options, bool stdinClosed, PasswordSource &passwords, QTextStream &out,
        QTextStream &err)
        : m_options(options)
        , m_stdinClosed(stdinClosed)
        , m_passwords(passwords)
        , m_out(out)
        , m_err(err)
    {
    }

    int run()
    {
        if (m_options.mail.checkReceipts)
            return checkThenPrint();
        return makeLetters();
    }

private:
    // --check-receipts, and with --print or --out the letters not delivered
    // on paper, each recorded in the journal so it is never printed twice.
    int checkThenPrint()
    {
        bool onlyUndelivered = false;
        const int checked = checkReceipts(m_options, m_passwords, m_out, m_err, &m_toPaper, &onlyUndelivered);
        if (m_options.out.isEmpty() && !m_options.print)
            return checked;
        if (m_toPaper.isEmpty()) {
            if (!m_options.quiet)
                m_out << QStringLiteral("Nessuna lettera da stampare") << Qt::endl;
            return checked;
        }
        const int paper = makeLetters();
        if (paper != BatchOptions::Written)
            return paper;
        const std::unique_ptr<DeliveryJournal> journal
            = DeliveryJournal::open(DeliveryJournal::defaultPath(), nullptr);
        QString error;
        for (const UndeliveredLetter &letter : std::as_const(m_toPaper)) {
            if (!journal
                || !journal->recordPrinted(letter.runKey, letter.entry.letterKey, letter.entry.messageId,
                    paperKind(m_options), QDateTime::currentDateTime(), &error))
                return fail(error.isEmpty() ? QStringLiteral("Impossibile scrivere nel registro degli invii")
                                            : error);
        }
        return onlyUndelivered ? int(BatchOptions::Written) : checked;
    }

    int makeLetters()
    {
        for (const auto step : { &BatchCommand::checkFiles, &BatchCommand::askPrinter,
                 &BatchCommand::openArchive, &BatchCommand::chooseLetters, &BatchCommand::listEquipment,
                 &BatchCommand::checkMarkers, &BatchCommand::prepareTarget, &BatchCommand::writePostOnly,
                 &BatchCommand::chooseOutput, &BatchCommand::writeLetters }) {
            if (const std::optional<int> ended = (this->*step)())
                return *ended;
        }
        return (this->*m_output->summarise)();
    }

    using Ending = std::optional<int>;

    // Where the finished letters go. `write` makes them with `writer` into
    // `document` (--out's file, or a work file when they are only printed)
    // or wherever else its option says; `summarise` then tells what became
    // of them and returns the exit code.
    struct Output
    {
        bool (*chosen)(const BatchOptions &);
        void (BatchCommand::*write)(LetterWriter &writer, BatchView &view, const QString &document);
        int (BatchCommand::*summarise)();
    };

    // The first row whose option was given; the options' check makes sure
    // one was.
    Ending chooseOutput()
    {
        static const Output outputs[] = {
            // Mail or fax, and the letters that cannot go so to one of the others.
            { [](const BatchOptions &o) { return o.mail.sendMail || o.fax.sendFax; }, &BatchCommand::sendMail,
                &BatchCommand::mailed },
            { [](const BatchOptions &o) { return !o.split.isEmpty(); }, &BatchCommand::writeFolder,
                &BatchCommand::folderWritten },
            // A printer, keeping a copy when --out is given too.
            { [](const BatchOptions &o) { return o.print; }, &BatchCommand::printLetters,
                &BatchCommand::printed },
            { [](const BatchOptions &o) { return !o.out.isEmpty(); }, &BatchCommand::writeFile,
                &BatchCommand::fileWritten },
        };
        const auto chosen = std::find_if(std::begin(outputs), std::end(outputs),
            [this](const Output &output) { return output.chosen(m_options); });
        if (chosen == std::end(outputs))
            return fail(QStringLiteral("Manca il documento da scrivere"), BatchOptions::UsageError);
        m_output = chosen;
        return std::nullopt;
    }

    int fail(const QString &line, int code = BatchOptions::Failed)
    {
        m_err << "plicora-merge: " << line << Qt::endl;
        return code;
    }

    // The prototype can be read and the output written, before any work.
    Ending checkFiles()
    {
        if (m_options.listEquipment)
            return std::nullopt;
        if (const QString problem
            = m_options.makesLetters() ? prototypeProblem(m_options.prototype) : QString();
            !problem.isEmpty())
            return fail(problem);
        if (sameFile(m_options.prototype, m_options.out))
            return fail(QStringLiteral("Il documento da scrivere non può essere il prototipo stesso"));
        if (!m_options.out.isEmpty()) {
            if (const QString problem = outputProblem(QFileInfo(m_options.out).absoluteFilePath());
                !problem.isEmpty())
                return fail(problem);
        }
        QString error;
        const std::optional<QStringList> sender = PaperMail::readSender(m_options.senderFile, error);
        if (!sender)
            return fail(error);
        m_sender = *sender;
        return std::nullopt;
    }

    // The printer would take the job, asked before any work (a mail run
    // asks again before its first message): a print system that does not
    // answer is told now, not after the office has waited on it too.
    Ending askPrinter()
    {
        if (!m_options.print || m_options.listEquipment)
            return std::nullopt;
        try {
            PaperMail::checkPrinter(m_printer, m_options);
        } catch (const PrintError &e) {
            return fail(e.description());
        }
        return std::nullopt;
    }

    // The one snapshot of the archive that the choice and every letter read.
    Ending openArchive()
    {
        m_archivePath = m_options.archive.isEmpty() ? locateArchive() : m_options.archive;
        if (m_archivePath.isEmpty())
            return fail(QStringLiteral("Archivio dei clienti non trovato: indicarlo con --archive FILE"));
        if (!QFileInfo(m_archivePath).isFile())
            return fail(QStringLiteral("Archivio dei clienti non trovato: %1").arg(m_archivePath));
        if (sameFile(m_archivePath, m_options.out))
            return fail(QStringLiteral("Il documento da scrivere non può essere l'archivio dei clienti"));
        try {
            m_run = openForRun(m_archivePath);
        } catch (const DatabaseError &e) {
            return unreadableArchive(e);
        }
        return std::nullopt;
    }

    int unreadableArchive(const DatabaseError &e)
    {
        return fail(
            QStringLiteral("Archivio dei clienti illeggibile (%1): %2").arg(m_archivePath, e.description()));
    }

    Ending chooseLetters()
    {
        QString error;
        std::optional<QList<Recipient>> letters;
        try {
            letters = m_options.mail.checkReceipts
                ? undeliveredLetters()
                : chooseRecipients(m_options, m_run->database(), m_stdinClosed, error);
        } catch (const DatabaseError &e) {
            return unreadableArchive(e);
        }
        if (!letters)
            return fail(error, BatchOptions::UsageError);
        if (letters->isEmpty()) {
            m_out << QStringLiteral("Nessun destinatario selezionato: nessuna lettera scritta") << Qt::endl;
            return BatchOptions::NothingSelected;
        }
        m_letters = *letters;
        m_letterCount = m_letters.size();
        return std::nullopt;
    }

    // The letters --check-receipts found not delivered, with the piece each
    // was made for. Throws DatabaseError.
    QList<Recipient> undeliveredLetters() const
    {
        QList<Recipient> letters;
        for (const UndeliveredLetter &undelivered : m_toPaper) {
            const QString key = undelivered.entry.letterKey;
            const QList<Recipient> found = RecipientSelection::byIds(
                m_run->database(), { ClientId(key.section(QLatin1Char('/'), 0, 0)) });
            if (found.isEmpty() || found.first().name.isEmpty())
                continue; // no longer in the archive
            Recipient letter = found.first();
            letter.autoid = key.section(QLatin1Char('/'), 1, 1).toLongLong();
            letters.append(letter);
        }
        return letters;
    }

    // --list-equipment: every piece of each chosen client, as --equipment
    // takes it; nothing is written.
    Ending listEquipment()
    {
        if (!m_options.listEquipment)
            return std::nullopt;
        // Lines as the progress writes them: archive texts made harmless.
        BatchProgress lines(m_out, 0, false, 0);
        QList<ClientId> listed;
        try {
            for (const Recipient &letter : std::as_const(m_letters)) {
                if (listed.contains(letter.clientId))
                    continue;
                listed.append(letter.clientId);
                for (const EquipmentRow &row : ListEquipment(*m_run, letter.clientId))
                    lines.warn(QStringLiteral("%1=%2  %3: %4 %5")
                                   .arg(letter.clientId.text())
                                   .arg(row.autoid)
                                   .arg(letter.name, row.record.Modello, row.targa)
                                   .trimmed());
            }
        } catch (const DatabaseError &e) {
            return unreadableArchive(e);
        }
        return BatchOptions::Written;
    }

    // Markers typed wrong end the run before anything is written or sent.
    Ending checkMarkers() { return MarkerCheck::refuseSuspects(m_options, m_err); }

    Ending prepareTarget()
    {
        const QString given = m_options.split.isEmpty() ? m_options.out : m_options.split;
        // Empty when the run is only printed.
        m_target = given.isEmpty() ? QString() : QFileInfo(given).absoluteFilePath();
        if (!m_options.split.isEmpty() && !QFileInfo(m_target).isDir() && !QDir().mkpath(m_target))
            return fail(
                QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(m_target)));
        // Asked by trying: permissions, a read-only mount or a full quota all
        // show only then.
        if (!m_options.split.isEmpty()
            && !QTemporaryDir(m_target + QStringLiteral("/.plicora-XXXXXX")).isValid())
            return fail(QStringLiteral("Impossibile scrivere nella cartella %1")
                            .arg(QDir::toNativeSeparators(m_target)));
        return std::nullopt;
    }

    // Address labels or envelopes instead of letters: the whole run.
    Ending writePostOnly()
    {
        if (m_options.makesLetters())
            return std::nullopt;
        QtSettingsStore settings;
        return PaperMail::writeLabelsOrEnvelopes(
            *m_run, m_letters, m_options, m_sender, m_printer, m_target, settings, m_out, m_err);
    }

    Ending writeLetters()
    {
        // From here on the run has files to remove when it is interrupted.
        BatchInterruption::deferEnding();
        try {
            // Work folders of runs that were killed go first.
            WorkFolder::removeStale(AppPaths::cacheFolder(), QStringLiteral("merge-"));
            if (!m_options.split.isEmpty())
                WorkFolder::removeStale(m_target, QStringLiteral(".plicora-"));
            const WorkFolder work(AppPaths::cacheFolder(), QStringLiteral("merge-"));
            if (!work.isValid())
                return fail(QStringLiteral("Impossibile creare una cartella di lavoro in %1")
                                .arg(AppPaths::cacheFolder()));
            write(work.path());
        } catch (const DescribedError &e) {
            // Killed offices fail their work: that is the interruption, not news.
            if (!BatchInterruption::requested())
                return fail(e.description());
        } catch (const std::exception &e) {
            if (!BatchInterruption::requested())
                return fail(QString::fromLocal8Bit(e.what()));
        }
        // The work folder and every partial file are gone by now.
        if (BatchInterruption::requested())
            BatchInterruption::endAsAsked();
        return std::nullopt;
    }

    // Throws DescribedError.
    void write(const QString &workFolder)
    {
        const Archive &session = *m_run;
        BatchProgress progress(
            m_err, m_letters.size(), !m_options.quiet && ::isatty(STDERR_FILENO), terminalColumns());
        BatchView view(m_options.equipment, progress);
        // Read once, before any office is started for the output.
        std::optional<Fragment> prototype;
        {
            LibreOffice office;
            prototype = MergedDocument::loadPrototype(office, m_options.prototype);
        }
        const TextDocument::LetterStart letterStart
            = m_options.duplex ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage;
        const auto build = [&](QList<Recipient> &share, TextDocument::Letters held) {
            return MergedDocument::build(session, *prototype, share, view, letterStart, held);
        };
        const auto makeOffice = [](int number) -> std::unique_ptr<Office> {
            auto office = std::make_unique<LibreOffice>();
            office->setProfileNumber(number);
            return office;
        };
        const int jobs = m_options.jobs > 0
            ? m_options.jobs
            : std::clamp(QThread::idealThreadCount(), 1, BatchOptions::maxJobs);
        LetterWriter writer(build, makeOffice, jobs, workFolder);
        writer.setStopRequested([] { return BatchInterruption::requested() != 0; });
        // Joined shares would each start on page one, front or back.
        if (m_options.duplex)
            writer.setShareSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        // Printed without a copy to keep, the run's PDF lives in the work folder.
        const QString document
            = m_target.isEmpty() ? QDir(workFolder).filePath(QStringLiteral("lettere.pdf")) : m_target;
        (this->*m_output->write)(writer, view, document);
        view.finish();
    }

    // The outputs' steps. Each throws DescribedError.

    void sendMail(LetterWriter &writer, BatchView &, const QString &document)
    {
        m_mailed = sendByMail(m_options, m_letters, writer, m_printer, document, m_passwords, m_out, m_err);
    }

    void writeFolder(LetterWriter &writer, BatchView &, const QString &)
    {
        m_folder.emplace(m_target, m_letters, m_options.format);
        // A letter's name may be anything the archive holds.
        m_folder->setProtectedFiles({ m_options.prototype, m_archivePath });
        writer.writeEach(m_letters, m_options.format, *m_folder);
    }

    void writeFile(LetterWriter &writer, BatchView &, const QString &document)
    {
        // Given away: a long run's client rows are not held while its
        // PDF is joined, which takes the most memory of the run.
        writer.writeOne(std::exchange(m_letters, {}), document);
    }

    void printLetters(LetterWriter &writer, BatchView &view, const QString &document)
    {
        writeFile(writer, view, document);
        // The warnings about the letters come before the printer's answer.
        view.finish();
        m_printJob = PaperMail::print(m_printer, m_options, document, QStringLiteral("Lettere"));
    }

    // The outputs' closing lines and exit codes.

    // The mail run told its totals and problems itself.
    int mailed() { return m_mailed; }

    int fileWritten()
    {
        if (!m_options.quiet)
            m_out << (m_letterCount == 1 ? QStringLiteral("Scritta 1 copia")
                                         : QStringLiteral("Scritte %1 copie").arg(m_letterCount))
                  << QStringLiteral(" in ") << QDir::toNativeSeparators(m_target) << Qt::endl;
        return BatchOptions::Written;
    }

    int printed()
    {
        if (!m_target.isEmpty())
            fileWritten();
        if (!m_options.quiet)
            m_out << PaperMail::printedLine(m_options, m_printJob) << Qt::endl;
        return BatchOptions::Written;
    }

    // What was written, and every letter that was not.
    int folderWritten()
    {
        const QList<FolderSink::Failure> failures = m_folder->failures();
        const qsizetype written = m_letterCount - failures.size();
        if (!m_options.quiet)
            m_out << (written == 1 ? QStringLiteral("Scritta 1 lettera")
                                   : QStringLiteral("Scritte %1 lettere").arg(written))
                  << QStringLiteral(" in ") << QDir::toNativeSeparators(m_target) << Qt::endl;
        if (failures.isEmpty())
            return BatchOptions::Written;
        m_err << QStringLiteral("plicora-merge: ")
              << (failures.size() == 1 ? QStringLiteral("1 lettera non scritta:")
                                       : QStringLiteral("%1 lettere non scritte:").arg(failures.size()))
              << Qt::endl;
        for (const FolderSink::Failure &failure : failures)
            m_err << QStringLiteral("  ") << failure.fileName << QStringLiteral(": ") << failure.reason
                  << Qt::endl;
        return BatchOptions::Failed;
    }

    const BatchOptions &m_options;
    const bool m_stdinClosed;
    PasswordSource &m_passwords;
    QTextStream &m_out;
    QTextStream &m_err;
    QString m_archivePath;
    std::optional<Archive> m_run;
    QList<Recipient> m_letters;
    qsizetype m_letterCount = 0;
    QString m_target;
    std::optional<FolderSink> m_folder;
    QStringList m_sender;
    CupsPrinter m_printer;
    const Output *m_output = nullptr;
    int m_printJob = 0;
    int m_mailed = BatchOptions::Failed; // the exit code of a --send-mail run
    QList<UndeliveredLetter> m_toPaper; // --check-receipts: the letters to put on paper
};

} // namespace

int main(int argc, char *argv[])
{
    // Before anything starts a thread or a process: no office, qpdf or
    // shell of the run inherits a password.
    SystemPasswordSource passwords(EnvironmentSecrets::takeFromEnvironment());
    // A batch never shows anything: its office runs headless on a desktop too.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // Started without a standard input, the first file opened would take
    // its place and be read as the list of clients.
    const bool stdinClosed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    if (stdinClosed)
        ::open("/dev/null", O_RDONLY);
    QCoreApplication app(argc, argv);
    BatchInterruption::install();
    // One name with the window, for the user's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Plicora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLICORA_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    BatchOptions options;
    QString error;
    if (!BatchOptions::parse(app.arguments().mid(1), options, error)) {
        err << "plicora-merge: " << error << Qt::endl;
        return BatchOptions::UsageError;
    }
    if (options.help) {
        out << BatchOptions::usage();
        return BatchOptions::Written;
    }
    if (options.version) {
        out << "plicora-merge " << QCoreApplication::applicationVersion() << Qt::endl;
        return BatchOptions::Written;
    }
    if (!options.checkPrototype.isEmpty())
        return MarkerCheck::checkOnly(options, out, err);
    // Label sheets listed, or a printer's test sheet: no archive, no clients.
    if (options.labelsList)
        return PaperMail::listLabelSheets(options, out, err);
    if (options.labelsCalibrate) {
        CupsPrinter printer;
        QtSettingsStore settings;
        return PaperMail::writeTestSheet(options, printer, settings, out, err);
    }
    return BatchCommand(options, stdinClosed, passwords, out, err).run();
}
