#include "merge/batch/PaperMail.h"

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "merge/post/PostalRun.h"
#include "platform/core/AppPaths.h"
#include "platform/core/ReadableFile.h"
#include "platform/office/LibreOffice.h"
#include "platform/print/Printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// An envelope's top left corner holds a few lines; a longer file is not a
// sender but a mistake.
constexpr qint64 largestSenderFile = 4096;

PrintOptions printOptions(const BatchOptions &options)
{
    PrintOptions printing = options.printing;
    printing.duplex = options.duplex;
    return printing;
}

QString madeLine(const BatchOptions &options, int count)
{
    if (options.labels)
        return count == 1 ? QStringLiteral("Scritta 1 etichetta")
                          : QStringLiteral("Scritte %1 etichette").arg(count);
    return count == 1 ? QStringLiteral("Scritta 1 busta") : QStringLiteral("Scritte %1 buste").arg(count);
}

} // namespace

namespace PaperMail {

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
    if (QFileInfo(path).size() > largestSenderFile || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Mittente illeggibile (%1): atteso un breve testo, poche righe").arg(shown);
        return std::nullopt;
    }
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

int writeLabelsOrEnvelopes(const Archive &archive, const QList<Recipient> &letters,
    const BatchOptions &options, const QStringList &sender, Printer &printer, const QString &target,
    QTextStream &out, QTextStream &err)
{
    const auto fail = [&err](const QString &line) {
        err << "plicora-merge: " << line << Qt::endl;
        return int(BatchOptions::Failed);
    };
    const QTemporaryDir work(AppPaths::cacheFolder() + QStringLiteral("/post-XXXXXX"));
    if (!work.isValid())
        return fail(
            QStringLiteral("Impossibile creare una cartella di lavoro in %1").arg(AppPaths::cacheFolder()));
    const QString document = target.isEmpty() ? work.filePath(QStringLiteral("stampa.pdf")) : target;
    int jobId = 0;
    try {
        QList<ClientRecordData> clients;
        for (const Recipient &letter : letters)
            clients.append(GetItemCliente(archive, letter.clientId));
        const PostalRun run = options.labels ? PostalRun::labels(clients, *options.labels, options.labelsSkip)
                                             : PostalRun::envelopes(clients, *options.envelope, sender);
        for (const QString &client : run.cut)
            err << QStringLiteral(
                "plicora-merge: indirizzo troncato, troppo lungo anche a caratteri piccoli: ")
                << client << Qt::endl;
        const QString odt = work.filePath(QStringLiteral("posta.odt"));
        run.document.save(odt);
        {
            LibreOffice office;
            office.convert(odt, document);
        }
        if (!options.quiet && !target.isEmpty())
            out << madeLine(options, run.count) << QStringLiteral(" in ") << QDir::toNativeSeparators(target)
                << Qt::endl;
        if (options.print)
            jobId = print(printer, options, document,
                options.labels ? QStringLiteral("Etichette") : QStringLiteral("Buste"));
    } catch (const DescribedError &e) {
        return fail(e.description());
    }
    if (options.print && !options.quiet)
        out << printedLine(options, jobId) << Qt::endl;
    return BatchOptions::Written;
}

int print(Printer &printer, const BatchOptions &options, const QString &pdfPath, const QString &title)
{
    return printer.print(options.printer, pdfPath, title, printOptions(options));
}

void checkPrinter(Printer &printer, const BatchOptions &options)
{
    printer.check(options.printer, printOptions(options));
}

QString printedLine(const BatchOptions &options, int jobId)
{
    return QStringLiteral("Stampa accettata da %1: lavoro %2")
        .arg(options.printer.isEmpty() ? QStringLiteral("la stampante predefinita")
                                       : QStringLiteral("\"%1\"").arg(options.printer))
        .arg(jobId);
}

} // namespace PaperMail
