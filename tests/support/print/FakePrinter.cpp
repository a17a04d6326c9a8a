/*
 * Keeps print jobs in a list, numbering them by their place in it, or throws the refusal a test
 * has set. The PDF is read at once, so later changes to the file do not alter a recorded job.
 */
#include "tests/support/print/FakePrinter.h"

#include <QFile>

int FakePrinter::print(
    const QString &destination, const QString &pdfPath, const QString &title, const PrintOptions &options)
{
    if (!refusal.isEmpty())
        throw PrintError(refusal);
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("Impossibile leggere il documento da stampare %1").arg(pdfPath));
    jobs.append({ destination, file.readAll(), title, options });
    // The new size is the job id: the first job gets 1, which is the lower bound jobStatus()
    // accepts.
    return int(jobs.size());
}

void FakePrinter::check(const QString &, const PrintOptions &)
{
    if (!refusal.isEmpty())
        throw PrintError(refusal);
}

Printer::JobStatus FakePrinter::jobStatus(const QString &, int jobId)
{
    if (jobId < 1 || jobId > jobs.size())
        throw PrintError(QStringLiteral("Il sistema di stampa non dice nulla del lavoro %1").arg(jobId));
    return status;
}
