/*
 * Reads rows of `clienti` into plain text records. GetItemCliente runs its own query for one
 * client and logs what goes wrong, while clientRecordAt takes a row that the caller's query is
 * already on and lets errors through. Both share readClient, so they depend on the same column
 * order.
 */
#include "archive/core/ClientRecord.h"

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "archive/core/ClientId.h"
#include "platform/core/Clock.h"
#include "platform/core/Logging.h"
#include "platform/core/RegionalDate.h"
#include "platform/database/ArchiveDatabase.h"

void ClearClientRecord(ClientRecordData &record)
{
    record = ClientRecordData();
}

namespace {

// Fills `record` in the archive's column order, so that a failure leaves the
// fields read before it.
void readClient(const Snapshot &row, ClientRecordData &record)
{
    // The table's first twelve columns, in the archive's own order.
    QString *const byPosition[] = { &record.ID, &record.RagioneSociale, &record.Indirizzo, &record.Citta,
        &record.Provincia, &record.Cap, &record.PartitaIva, &record.CodiceFiscale, &record.Tele1,
        &record.Tele2, &record.Cellu, &record.NoteCliente };
    // These columns are found by position, so a query that puts anything before them fills the
    // wrong fields without an error. The limit must equal the length of byPosition.
    for (int column = 0; column < 12; ++column)
        *byPosition[column] = NullToEmpty(row.value(column));
    record.EMail = NullToEmpty(row.value(QStringLiteral("email")));
    record.CodCli = NullToEmpty(row.value(QStringLiteral("codcli")));
    qCDebug(lcArchive).noquote() << "client row read:" << record.ID;
}

} // namespace

ClientRecordData clientRecordAt(const Snapshot &rows)
{
    ClientRecordData record;
    readClient(rows, record);
    return record;
}

ClientRecordData GetItemCliente(const Archive &archive, const ClientId &id)
{
    // Declared outside the try, so the fields read before a failure are still returned.
    ClientRecordData record;
    try {
        const ArchiveDatabase database = archive.database();
        // Tested after the archive is opened, so an unreadable archive is reported even when the
        // identifier is empty.
        if (id.isEmpty())
            return record;
        // An identifier such as "abc" makes sqlValue() throw ParameterError: it is logged, the
        // record stays empty and a run goes on.
        Snapshot client
            = database.openSnapshot(QStringLiteral("SELECT * FROM clienti WHERE ID = ?"), { id.sqlValue() });
        // An unknown client is no error: the record comes back with an empty ID, which is how
        // callers can tell.
        if (!client.isEof()) {
            client.moveFirst();
            readClient(client, record);
        }
    } catch (const std::exception &error) {
        // This reader's entry names itself only, without the engine's description.
        archive.WriteErrorLog(RegionalDate::shortDate(archive.clock().now().date())
            + QStringLiteral("\r\nErrore nella Gestione dell'archivio: Funzione GetItemCliente"));
        archive.endRunOnFailure("GetItemCliente", error);
    }
    return record;
}
