#pragma once

#include <QString>

// Whether a path names a document the program can read, checked before any
// work so a user learns the real reason at once.
namespace ReadableFile {

// Why `path` cannot be read as a document, in Italian words ("non esiste",
// "è una cartella, non un documento", "permesso negato"...), or empty when
// it is a regular file that can be opened for reading. Never blocks: a FIFO
// is refused, not opened.
QString problem(const QString &path);

} // namespace ReadableFile
