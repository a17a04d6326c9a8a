// plicora-merge: the generation run without windows, for scripts and
// scheduled jobs. Writes the merged letters to an .odt, .docx or .pdf.
#include "app/core/ArchiveLocation.h"
#include "archive/core/Archive.h"
#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/BatchProgress.h"
#include "merge/batch/BatchView.h"
#include "merge/batch/LetterWriter.h"
#include "merge/batch/SendByMail.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/SafeWrite.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/document/DocumentError.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "platform/office/OfficeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <limits>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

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
// a client already listed is skipped. On an unreadable or malformed list
// returns nullopt with one line in `error`. Throws DatabaseError.
std::optional<QList<Recipient>> chooseRecipients(
    const BatchOptions &options, const ArchiveDatabase &archive, QString &error)
{
    QStringList ids;
    QStringList fromFiles;
    for (const BatchOptions::Given &given : options.given) {
        if (!given.isFile) {
            ids.append(given.value);
            continue;
        }
        QFile file;
        const bool fromStdin = given.value == QLatin1String("-");
        const QString source
            = fromStdin ? QStringLiteral("standard input") : QDir::toNativeSeparators(given.value);
        const bool opened = fromStdin ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(given.value), file.open(QIODevice::ReadOnly));
        if (!opened || (!fromStdin && !QFileInfo(given.value).isFile())) {
            error = QStringLiteral("Impossibile leggere l'elenco dei clienti %1").arg(source);
            return std::nullopt;
        }
        const std::optional<QStringList> listed = RecipientSelection::readIdentifiers(file, source, error);
        if (!listed)
            return std::nullopt;
        ids += *listed;
        fromFiles += *listed;
    }

    QList<Recipient> letters;
    const QList<Recipient> given = RecipientSelection::byIds(archive, ids);
    // A named client the archive lacks keeps its warning and its copy, as
    // ever; in a list it is a stale line, and a letter with markers would
    // be sent for it.
    for (const Recipient &recipient : given) {
        if (recipient.name.isEmpty() && fromFiles.contains(recipient.clientId)) {
            error = QStringLiteral("Il cliente %1 dell'elenco non è nell'archivio").arg(recipient.clientId);
            return std::nullopt;
        }
    }
    RecipientSelection::appendNew(letters, given);
    if (options.selection.maintenanceDue)
        RecipientSelection::appendNew(
            letters, RecipientSelection::maintenanceDue(archive, *options.selection.maintenanceDue));
    RecipientSelection::appendNew(letters, RecipientSelection::byName(archive, options.selection));
    return letters;
}

} // namespace

int main(int argc, char *argv[])
{
    // A batch never shows anything: its office runs headless on a desktop too.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    BatchInterruption::install();
    // One name with the window, for the user's data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Plicora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLICORA_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto fail = [&err](const QString &line, int code = BatchOptions::Failed) {
        err << "plicora-merge: " << line << Qt::endl;
        return code;
    };

    BatchOptions options;
    QString error;
    if (!BatchOptions::parse(app.arguments().mid(1), options, error))
        return fail(error, BatchOptions::UsageError);
    if (options.help) {
        out << BatchOptions::usage();
        return BatchOptions::Written;
    }
    if (options.version) {
        out << "plicora-merge " << QCoreApplication::applicationVersion() << Qt::endl;
        return BatchOptions::Written;
    }

    if (const QString problem = prototypeProblem(options.prototype); !problem.isEmpty())
        return fail(problem);
    if (sameFile(options.prototype, options.out))
        return fail(QStringLiteral("Il documento da scrivere non può essere il prototipo stesso"));
    if (!options.out.isEmpty()) {
        if (const QString problem = outputProblem(QFileInfo(options.out).absoluteFilePath());
            !problem.isEmpty())
            return fail(problem);
    }

    const QString archive = options.archive.isEmpty() ? locateArchive() : options.archive;
    if (archive.isEmpty())
        return fail(QStringLiteral("Archivio dei clienti non trovato: indicarlo con --archive FILE"));
    if (!QFileInfo(archive).isFile())
        return fail(QStringLiteral("Archivio dei clienti non trovato: %1").arg(archive));
    std::optional<Archive> run;
    try {
        run = openForRun(archive);
    } catch (const DatabaseError &e) {
        return fail(
            QStringLiteral("Archivio dei clienti illeggibile (%1): %2").arg(archive, e.description()));
    }

    std::optional<QList<Recipient>> letters;
    try {
        letters = chooseRecipients(options, ArchiveDatabase::open(archive), error);
    } catch (const DatabaseError &e) {
        return fail(
            QStringLiteral("Archivio dei clienti illeggibile (%1): %2").arg(archive, e.description()));
    }
    if (!letters)
        return fail(error, 2);
    if (letters->isEmpty()) {
        out << QStringLiteral("Nessun destinatario selezionato: nessuna lettera scritta") << Qt::endl;
        return 0;
    }

    const QString target
        = QFileInfo(options.split.isEmpty() ? options.out : options.split).absoluteFilePath();
    if (!options.split.isEmpty() && !QFileInfo(target).isDir() && !QDir().mkpath(target))
        return fail(
            QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(target)));

    QList<LetterWriter::Failure> failures;
    std::optional<int> mailed;
    // From here on the run has files to remove when it is interrupted.
    BatchInterruption::deferEnding();
    try {
        const QTemporaryDir work(AppPaths::cacheFolder() + QStringLiteral("/merge-XXXXXX"));
        if (!work.isValid())
            return fail(QStringLiteral("Impossibile creare una cartella di lavoro in %1")
                            .arg(AppPaths::cacheFolder()));
        const Archive &session = *run;
        BatchProgress progress(
            err, letters->size(), !options.quiet && ::isatty(STDERR_FILENO), terminalColumns());
        BatchView view(session, options.equipment, progress);
        // Read once, before any office is started for the output.
        std::optional<Fragment> prototype;
        {
            LibreOffice office;
            prototype = MergedDocument::loadPrototype(office, options.prototype);
        }
        const TextDocument::LetterStart letterStart
            = options.duplex ? TextDocument::LetterStart::FrontPage : TextDocument::LetterStart::AnyPage;
        const auto build = [&](const QList<Recipient> &share) {
            QStringList ids;
            for (const Recipient &letter : share)
                ids.append(letter.clientId);
            view.setLetters(share);
            return MergedDocument::build(session, *prototype, ids, view, letterStart);
        };
        const auto makeOffice = [](int number) -> std::unique_ptr<Office> {
            auto office = std::make_unique<LibreOffice>();
            office->setProfileNumber(number);
            return office;
        };
        const int jobs = options.jobs > 0 ? options.jobs
                                          : std::clamp(QThread::idealThreadCount(), 1, BatchOptions::maxJobs);
        LetterWriter writer(build, makeOffice, jobs, work.path());
        writer.setStopRequested([] { return BatchInterruption::requested() != 0; });
        // Joined shares would each start on page one, front or back.
        if (options.duplex)
            writer.setShareSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        if (options.mail.sendMail)
            mailed = sendByMail(options, session, *letters, writer, work.path(), out, err);
        else if (options.split.isEmpty())
            writer.writeOne(*letters, target);
        else
            failures = writer.writeEach(*letters, target, options.format);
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
    if (mailed)
        return *mailed;

    const qsizetype written = letters->size() - failures.size();
    if (!options.quiet) {
        if (options.split.isEmpty())
            out << (written == 1 ? QStringLiteral("Scritta 1 copia")
                                 : QStringLiteral("Scritte %1 copie").arg(written));
        else
            out << (written == 1 ? QStringLiteral("Scritta 1 lettera")
                                 : QStringLiteral("Scritte %1 lettere").arg(written));
        out << QStringLiteral(" in ") << QDir::toNativeSeparators(target) << Qt::endl;
    }
    if (failures.isEmpty())
        return 0;
    err << QStringLiteral("plicora-merge: ")
        << (failures.size() == 1 ? QStringLiteral("1 lettera non scritta:")
                                 : QStringLiteral("%1 lettere non scritte:").arg(failures.size()))
        << Qt::endl;
    for (const LetterWriter::Failure &failure : std::as_const(failures))
        err << QStringLiteral("  ") << failure.fileName << QStringLiteral(": ") << failure.reason << Qt::endl;
    return 1;
}
