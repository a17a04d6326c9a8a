#pragma once

#include <QString>
#include <QStringList>

// Small PDF files for tests: one page per text, in Helvetica, with a title
// in the document information; and a look at written ones through
// poppler's pdftotext and pdfinfo.
namespace PdfFixture {

bool write(const QString &path, const QStringList &pageTexts, const QString &title);

// The text of each page, trimmed; empty when the file cannot be read.
QStringList pageTexts(const QString &pdfPath);

// The "Title" line of pdfinfo.
QString title(const QString &pdfPath);

} // namespace PdfFixture
