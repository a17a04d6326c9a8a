#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// Writes small Access 2000 (Jet 4) database files: the demo archive, the
// benchmark archive and the files the tests read back through libmdb.
namespace jet {

enum class ColumnType
{
    Boolean,
    Long,
    Double,
    DateTime,
    Text,
    Memo
};

struct Column
{
    QString name;
    ColumnType type;
    int textLength = 50; /* Text only, characters */
};

struct Table
{
    QString name;
    QList<Column> columns;
    QList<QVariantList> rows;
};

// Row values: null QVariant = NULL; Long: qint64/int; Double: double; DateTime: QDateTime (local, may be
// before 1900 or 1899-12-30); Text/Memo: QString (any Unicode, CR LF kept); Boolean: bool.
// Jet has no NULL Boolean: a null Boolean is written as false.
// Writes a Jet 4 database holding these user tables. Throws std::runtime_error on failure.
void writeDatabase(const QString &path, const QList<Table> &tables);

// The demo archive: tables `clienti` and `auto` (schemas in ArchiveSchema.h).
QList<Table> demoArchive();

// A large synthetic archive for benchmarks: `clients` clients, `equipment` equipment rows.
QList<Table> syntheticArchive(int clients, int equipment);

} // namespace jet
