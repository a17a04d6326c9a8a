/*
 * Replaces the office in merge tests: starts are counted, shown documents are recorded with their
 * text, and conversion is a plain file copy, so the output holds ODF whatever its extension.
 */
#include "FakeOffice.h"

#include "TextDocument.h"

#include <QFile>

void FakeOffice::startInBackground()
{
    ++starts;
}

QString FakeOffice::prototypeAsOdt(const QString &path)
{
    return path;
}

void FakeOffice::showDocument(const QString &odtPath)
{
    if (failShowing)
        throw OfficeError(QStringLiteral("Finto ufficio: impossibile mostrare il documento"));
    shownDocuments.append(odtPath);
    shownParagraphs = TextDocument::open(odtPath)->paragraphTexts();
}

void FakeOffice::convert(const QString &odtPath, const QString &outPath)
{
    // QFile::copy() refuses to overwrite, so an earlier output must go first.
    QFile::remove(outPath);
    if (!QFile::copy(odtPath, outPath))
        throw OfficeError(QStringLiteral("Finto ufficio: impossibile scrivere %1").arg(outPath));
}

std::unique_ptr<DesignDocument> FakeOffice::createDesignDocument()
{
    throw OfficeError(QStringLiteral("Finto ufficio: nessun documento di progetto"));
}
