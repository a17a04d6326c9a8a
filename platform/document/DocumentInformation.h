#pragma once

#include <QByteArray>

// The document information (meta.xml) of a document of letters: the
// prototype's own, as fields show it (title, subject, keywords, author,
// dates, user-defined properties), without its counts of pages, words and
// the like, which the office then counts in the merged document.
namespace DocumentInformation {

// `prototypeMeta` is the prototype's meta.xml; a damaged or missing one
// gives an empty document's.
QByteArray forLetters(const QByteArray &prototypeMeta);

} // namespace DocumentInformation
