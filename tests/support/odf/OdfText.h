#pragma once

#include <QString>
#include <QStringList>

// What the body of a written .odt says, read without the engine or the office.
namespace OdfText {

// The text of every paragraph and heading of the body, in order (spaces,
// tabs and line breaks as characters). Empty when the file is not an ODF
// package.
QStringList paragraphs(const QString &odtPath);

// How many top-level blocks of the body start a new page (the first one
// does not count): "fo:break-before" page, or a master page of their own,
// or a "fo:break-after" page on the block before (also after the last).
// -1 when the body cannot be read.
int pageBreakCount(const QString &odtPath);

} // namespace OdfText
