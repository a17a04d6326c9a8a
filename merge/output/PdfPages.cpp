#include "merge/output/PdfPages.h"

#include "merge/output/OutputFile.h"

#include <QDir>
#include <QProcess>

namespace PdfPages {

namespace {

const QString program = QStringLiteral("qpdf");

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// Runs qpdf and returns its standard output. Exit code 3 means warnings
// only: the output is complete.
QByteArray runQpdf(const QStringList &arguments, const QString &what)
{
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::SeparateChannels);
    qpdf.start(program, arguments, QIODevice::ReadOnly);
    if (!qpdf.waitForStarted(-1))
        throw PdfError(what + QStringLiteral(": il programma qpdf non è installato."));
    qpdf.waitForFinished(-1);
    const int code = qpdf.exitCode();
    if (qpdf.exitStatus() != QProcess::NormalExit || (code != 0 && code != 3)) {
        const QString detail
            = QString::fromLocal8Bit(qpdf.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0);
        throw PdfError(what + (detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
    }
    return qpdf.readAllStandardOutput();
}

} // namespace

void join(const QStringList &parts, const QString &outPath)
{
    const QString what = QStringLiteral("Impossibile scrivere %1").arg(quoted(outPath));
    if (parts.isEmpty())
        throw PdfError(what + QStringLiteral(": nessuna pagina."));
    OutputFile out(outPath);
    // The first part is the primary input: its document information and
    // metadata are the result's; --pages then lists every page in order.
    // The office gives all pages of a part one set of resources (fonts,
    // pictures); they are kept as they are, not sorted out page by page,
    // which took qpdf longer than the rest of the join.
    QStringList arguments { QStringLiteral("--remove-unreferenced-resources=no"), parts.first(),
        QStringLiteral("--pages") };
    arguments += parts;
    arguments << QStringLiteral("--") << out.temporaryPath();
    runQpdf(arguments, what);
    out.commit();
}

QStringList splitIntoPages(const QString &pdfPath, const QString &folder)
{
    const QString what = QStringLiteral("Impossibile dividere il PDF %1").arg(quoted(pdfPath));
    runQpdf({ QStringLiteral("--remove-unreferenced-resources=no"), QStringLiteral("--split-pages"), pdfPath,
                QDir(folder).filePath(QStringLiteral("page-%d.pdf")) },
        what);
    // Page numbers are zero-padded to one width, so names sort in page order.
    QStringList pages = QDir(folder).entryList({ QStringLiteral("page-*.pdf") }, QDir::Files, QDir::Name);
    for (QString &page : pages)
        page = QDir(folder).filePath(page);
    return pages;
}

} // namespace PdfPages
