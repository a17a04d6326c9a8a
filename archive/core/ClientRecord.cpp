#include "archive/core/ClientRecord.h"

#include "archive/core/Archive.h"
#include "archive/core/ArchiveAccess.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/core/Clock.h"
#include "platform/core/RegionalDate.h"

void ClearClientRecord(ClientRecordData &record)
{
    record = ClientRecordData();
}

ClientRecordData GetItemCliente(const Archive &archive, const QString &id)
{
    ClientRecordData record;
    try {
        const ArchiveDatabase database = archive.database();
        if (id.isEmpty())
            return record;
        Snapshot client = database.openSnapshot(
            QStringLiteral("SELECT * FROM clienti WHERE ID = ?"), { ArchiveDatabase::numberParameter(id) });
        if (!client.isEof()) {
            client.moveFirst();
            // The table's first twelve columns, in the archive's own order.
            QString *const byPosition[] = { &record.ID, &record.RagioneSociale, &record.Indirizzo,
                &record.Citta, &record.Provincia, &record.Cap, &record.PartitaIva, &record.CodiceFiscale,
                &record.Tele1, &record.Tele2, &record.Cellu, &record.NoteCliente };
            for (int column = 0; column < 12; ++column)
                *byPosition[column] = NullToEmpty(client.value(column));
            record.EMail = NullToEmpty(client.value(QStringLiteral("email")));
            record.CodCli = NullToEmpty(client.value(QStringLiteral("codcli")));
        }
    } catch (const std::exception &error) {
        // This reader's entry names itself only, without the engine's description.
        archive.WriteErrorLog(RegionalDate::shortDate(archive.clock().now().date())
            + QStringLiteral("\r\nErrore nella Gestione dell'archivio: Funzione GetItemCliente"));
        archive.endRunOnFailure("GetItemCliente", error);
    }
    return record;
}
