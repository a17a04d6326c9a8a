#include "archive/core/EquipmentRecord.h"

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "platform/database/ArchiveDatabase.h"

QDateTime emptyDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

namespace {

QString failureText(const char *reader, const std::exception &error)
{
    const auto *databaseError = dynamic_cast<const DatabaseError *>(&error);
    return QStringLiteral("Errore nella Gestione dell'archivio: Funzione ") + QLatin1String(reader)
        + QStringLiteral("\r\n")
        + (databaseError ? databaseError->description() : QString::fromLocal8Bit(error.what()));
}

// The next-maintenance column: null or empty text is the empty date.
QDateTime maintenanceDate(const QVariant &value)
{
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return emptyDate();
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        throw DatabaseError(
            QStringLiteral("Tipo di dati non corrispondente: '%1' non è una data valida (campo "
                           "dataprossimamanutenzione).")
                .arg(value.toString()));
    return date;
}

} // namespace

void ClearEquipmentRecord(EquipmentRecordData &record)
{
    record.Modello.clear();
    record.Dati.clear();
    record.Codice.clear();
    record.Note.clear();
    record.DataProssimaManutenzione = emptyDate();
}

int GetQuanteAuto(const Archive &archive, const QString &clientId)
{
    int count = 0;
    try {
        const ArchiveDatabase database = archive.database();
        Snapshot result
            = database.openSnapshot(QStringLiteral("SELECT COUNT(*) FROM auto WHERE clienteID = ?"),
                { ArchiveDatabase::numberParameter(clientId) });
        if (!result.isEof()) {
            result.moveFirst();
            count = result.value(0).toInt();
        }
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("GetQuanteAuto", error));
        archive.endRunOnFailure("GetQuanteAuto", error);
    }
    return count;
}

EquipmentRecordData GetDatiAuto(const Archive &archive, const QString &clientId, const QString &equipmentNumber)
{
    EquipmentRecordData record;
    try {
        const ArchiveDatabase database = archive.database();
        Snapshot row
            = database.openSnapshot(QStringLiteral("SELECT * FROM auto WHERE clienteID = ? AND autoid = ?"),
                { ArchiveDatabase::numberParameter(clientId),
                    ArchiveDatabase::numberParameter(equipmentNumber) });
        if (!row.isEof()) {
            row.moveFirst();
            // A null column is just a missing value: it reads as empty text,
            // and the fields after it are still filled.
            record.Modello = NullToEmpty(row.value(1));
            record.Dati = NullToEmpty(row.value(2));
            record.Codice = NullToEmpty(row.value(3));
            record.Note = NullToEmpty(row.value(4));
            record.Colonna6 = NullToEmpty(row.value(6));
            record.DataProssimaManutenzione
                = maintenanceDate(row.value(QStringLiteral("dataprossimamanutenzione")));
        }
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("GetDatiAuto", error));
        archive.endRunOnFailure("GetDatiAuto", error);
    }
    return record;
}

QList<EquipmentEntry> ListDatiAuto(const Archive &archive, const QString &clientId)
{
    QList<EquipmentEntry> entries;
    try {
        const ArchiveDatabase database = archive.database();
        Snapshot rows = database.openSnapshot(
            QStringLiteral("SELECT autoid, modelloauto, targa FROM auto WHERE clienteID = ? ORDER BY autoid"),
            { ArchiveDatabase::numberParameter(clientId) });
        for (; !rows.isEof(); rows.moveNext())
            entries.append(
                { rows.value(0).toLongLong(), NullToEmpty(rows.value(1)), NullToEmpty(rows.value(2)) });
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("ListDatiAuto", error));
        archive.endRunOnFailure("ListDatiAuto", error);
    }
    return entries;
}
