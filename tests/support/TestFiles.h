#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests, which check what landed on disk.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray contentOf(const QString &path);

// Writes `content` over whatever is at `path`; false when it cannot.
bool writeFile(const QString &path, const QByteArray &content);

} // namespace TestFiles
