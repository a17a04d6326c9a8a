/*
 * Builds the whole database in memory, then writes it through a QSaveFile, so the target path
 * changes only when the commit succeeds.
 */
#include "tools/jetwriter/JetWriter.h"

#include "tools/jetwriter/DatabaseBuilder.h"

#include <QSaveFile>
#include <stdexcept>

namespace jet {

void writeDatabase(const QString &path, const QList<Table> &tables)
{
    const DatabaseBuilder database(tables);
    // Never leave a half-written archive behind.
    QSaveFile file(path);
    // Evaluation stops at the first failure, so an incomplete write is never committed.
    if (!file.open(QIODevice::WriteOnly) || !database.file().writeTo(file) || !file.commit())
        throw std::runtime_error(
            QStringLiteral("Impossibile scrivere %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace jet
