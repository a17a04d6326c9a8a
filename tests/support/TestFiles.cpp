/*
 * Moves whole files between disk and memory; each QFile closes on return, so a later read sees
 * what was written.
 */
#include "tests/support/TestFiles.h"

#include <QFile>

namespace TestFiles {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace TestFiles
