/*
 * Reads a client's rows of `auto`: how many there are, one by its number, or the full list. The
 * three readers share one pattern: get a database from the archive, query it with bound parameters
 * and, on an exception, write the log before calling endRunOnFailure(). That order matters,
 * because in a run the call may throw and nothing after it would execute. readEquipment() fills
 * the record for both the single row and the list, so the two agree field by field.
 */
#include "archive/core/EquipmentRecord.h"

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientId.h"
#include "platform/core/Logging.h"
#include "platform/database/ArchiveDatabase.h"

#include <optional>

QDateTime emptyDate()
{
    // Made once: a local date asks the system for its time zone, a file
    // read for every record otherwise.
    static const QDateTime empty(QDate(1899, 12, 30), QTime(0, 0));
    return empty;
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
    // An empty text converts to an invalid date, which the check below would report as an error
    // although it only means that no date is set.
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

// The columns of a row of `auto` at positions 1 to 4 and 6, then its date.
// A null column is just a missing value: it reads as empty text, and the
// fields after it are still filled.
void readEquipment(const Snapshot &row, EquipmentRecordData &record)
{
    // With SELECT * the positions follow the table's own column order, so a column inserted before
    // position 6 would shift these fields without any error.
    record.Modello = NullToEmpty(row.value(1));
    record.Dati = NullToEmpty(row.value(2));
    record.Codice = NullToEmpty(row.value(3));
    record.Note = NullToEmpty(row.value(4));
    record.Colonna6 = NullToEmpty(row.value(6));
    // Comes last because it can throw: by then the texts are in the record, and GetDatiAuto
    // outside a run returns them with the date still empty.
    record.DataProssimaManutenzione = maintenanceDate(row.value(QStringLiteral("dataprossimamanutenzione")));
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

int GetQuanteAuto(const Archive &archive, const ClientId &clientId)
{
    int count = 0;
    try {
        const ArchiveDatabase database = archive.database();
        // For an identifier such as "abc" sqlValue() throws ParameterError; inside the try it is
        // logged and the count stays 0, in a run too.
        Snapshot result = database.openSnapshot(
            QStringLiteral("SELECT COUNT(*) FROM auto WHERE clienteID = ?"), { clientId.sqlValue() });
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

EquipmentRecordData GetDatiAuto(
    const Archive &archive, const ClientId &clientId, const QString &equipmentNumber)
{
    EquipmentRecordData record;
    try {
        const ArchiveDatabase database = archive.database();
        // Matching the client as well as the row number keeps another client's row from being
        // returned. When nothing matches, the record keeps its empty defaults and nothing is
        // logged.
        Snapshot row
            = database.openSnapshot(QStringLiteral("SELECT * FROM auto WHERE clienteID = ? AND autoid = ?"),
                { clientId.sqlValue(), ArchiveDatabase::numberParameter(equipmentNumber) });
        if (!row.isEof()) {
            row.moveFirst();
            readEquipment(row, record);
        }
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("GetDatiAuto", error));
        archive.endRunOnFailure("GetDatiAuto", error);
    }
    return record;
}

QList<EquipmentRow> ListEquipment(const Archive &archive, const ClientId &clientId)
{
    QList<EquipmentRow> rows;
    // Declared outside both try blocks so that a failed query and a failed row are handled apart;
    // optional because there is no snapshot until the query succeeds.
    std::optional<Snapshot> result;
    try {
        qCDebug(lcArchive).noquote() << "equipment rows read:" << clientId.text();
        result = archive.database().openSnapshot(
            QStringLiteral("SELECT * FROM auto WHERE clienteID = ? ORDER BY autoid"),
            { clientId.sqlValue() });
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("GetQuanteAuto", error));
        archive.endRunOnFailure("GetQuanteAuto", error);
        return rows;
    }
    try {
        for (; !result->isEof(); result->moveNext()) {
            EquipmentRow row;
            row.autoid = result->value(QStringLiteral("autoid")).toLongLong();
            row.targa = NullToEmpty(result->value(QStringLiteral("targa")));
            readEquipment(*result, row.record);
            // Appended only once the row is complete: if the third of five rows fails outside a
            // run, the first two are returned.
            rows.append(row);
        }
    } catch (const std::exception &error) {
        archive.WriteErrorLog(failureText("GetDatiAuto", error));
        archive.endRunOnFailure("GetDatiAuto", error);
    }
    return rows;
}
