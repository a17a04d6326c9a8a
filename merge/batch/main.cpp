// plicora-merge: the generation run without windows, for scripts and
// scheduled jobs. Writes the merged letters to an .odt, .docx or .pdf.
#include "app/core/ArchiveLocation.h"
#include "archive/core/Archive.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/BatchProgress.h"
#include "merge/batch/BatchView.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/AppPaths.h"
#include "platform/core/FileChooser.h"
#include "platform/core/MessageBoxService.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/document/DocumentError.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "platform/office/OfficeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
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

// Throws DatabaseError when the file is not an archive with a client table.
void checkArchive(const QString &path)
{
    ArchiveDatabase::open(path).openSnapshot(QStringLiteral("SELECT COUNT(*) FROM clienti"));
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

} // namespace

int main(int argc, char *argv[])
{
    // A batch never shows anything: its office runs headless on a desktop too.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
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

    if (!QFileInfo(options.prototype).isFile())
        return fail(QStringLiteral("Prototipo non trovato: %1").arg(options.prototype));
    if (sameFile(options.prototype, options.out))
        return fail(QStringLiteral("Il documento da scrivere non può essere il prototipo stesso"));

    const QString archivePath = options.archive.isEmpty() ? locateArchive() : options.archive;
    if (archivePath.isEmpty())
        return fail(QStringLiteral("Archivio dei clienti non trovato: indicarlo con --archive FILE"));
    if (!QFileInfo(archivePath).isFile())
        return fail(QStringLiteral("Archivio dei clienti non trovato: %1").arg(archivePath));
    try {
        checkArchive(archivePath);
    } catch (const DatabaseError &e) {
        return fail(
            QStringLiteral("Archivio dei clienti illeggibile (%1): %2").arg(archivePath, e.description()));
    }
    const Archive archive(archivePath);

    const QString outPath = QFileInfo(options.out).absoluteFilePath();
    const bool toOdt = QFileInfo(outPath).suffix().compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0;
    try {
        LibreOffice office;
        // The conversion at the end finds the office ready.
        if (!toOdt)
            office.startInBackground();
        const Fragment prototype = MergedDocument::loadPrototype(office, options.prototype);
        std::unique_ptr<TextDocument> merged;
        {
            // The progress line is gone once the copies are made.
            BatchProgress progress(
                err, options.clientIds.size(), !options.quiet && ::isatty(STDERR_FILENO), terminalColumns());
            BatchView view(archive, options.equipment, progress);
            merged = MergedDocument::build(archive, prototype, options.clientIds, view);
        }

        if (toOdt) {
            merged->save(outPath);
        } else {
            const QTemporaryDir work(AppPaths::cacheFolder() + QStringLiteral("/merge-XXXXXX"));
            if (!work.isValid())
                return fail(QStringLiteral("Impossibile creare una cartella di lavoro in %1")
                                .arg(AppPaths::cacheFolder()));
            const QString odt = work.filePath(QStringLiteral("lettere.odt"));
            merged->save(odt);
            office.convert(odt, outPath);
        }
    } catch (const DocumentError &e) {
        return fail(e.description());
    } catch (const OfficeError &e) {
        return fail(e.description());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }

    if (options.quiet)
        return BatchOptions::Written;
    const qsizetype copies = options.clientIds.size();
    out << (copies == 1 ? QStringLiteral("Scritta 1 copia") : QStringLiteral("Scritte %1 copie").arg(copies))
        << QStringLiteral(" in ") << QDir::toNativeSeparators(outPath) << Qt::endl;
    return BatchOptions::Written;
}
