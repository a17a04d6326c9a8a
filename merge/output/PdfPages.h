#pragma once

#include "platform/core/DescribedError.h"

#include <QString>
#include <QStringList>

// A failure of the PDF tool: missing, or refusing a file.
class PdfError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};

// Page-level work on PDF files the office wrote, done by qpdf (Debian
// package qpdf). Every call waits for the tool and throws PdfError. Paths
// are absolute (a name starting with "-" would read as an option).
namespace PdfPages {

// One document of all the pages of `parts`, in order, carrying the
// document information and metadata of the first part. Written to a
// temporary file beside `outPath` and renamed over it only when complete.
void join(const QStringList &parts, const QString &outPath);

// Writes every page of `pdfPath` to a file of its own in `folder`
// (which must exist); returns their paths in page order. Each keeps the
// document information and metadata of `pdfPath`.
QStringList splitIntoPages(const QString &pdfPath, const QString &folder);

} // namespace PdfPages
