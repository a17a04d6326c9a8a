/*
 * Describes the columns of the clients and equipment tables. Order matters as much as names:
 * DemoArchive.cpp pairs text fields with these columns by position, so adding, removing or moving
 * one means editing every data row there. Text columns are the ones that carry a size.
 */
#include "tools/jetwriter/ArchiveSchema.h"

namespace jet {

// Nineteen columns. demoArchive() reaches two of them by fixed index, ID at 0 and NoteCliente at
// 11, so those must keep their places.
QList<Column> clientiColumns()
{
    return {
        { QStringLiteral("ID"), ColumnType::Long },
        { QStringLiteral("RagioneSociale"), ColumnType::Text, 100 },
        { QStringLiteral("Indirizzo"), ColumnType::Text, 100 },
        { QStringLiteral("Citta"), ColumnType::Text, 50 },
        { QStringLiteral("Provincia"), ColumnType::Text, 5 },
        { QStringLiteral("Cap"), ColumnType::Text, 10 },
        { QStringLiteral("PartitaIva"), ColumnType::Text, 20 },
        { QStringLiteral("CodiceFiscale"), ColumnType::Text, 20 },
        { QStringLiteral("Tele1"), ColumnType::Text, 30 },
        { QStringLiteral("Tele2"), ColumnType::Text, 30 },
        { QStringLiteral("Cellu"), ColumnType::Text, 30 },
        { QStringLiteral("NoteCliente"), ColumnType::Memo },
        { QStringLiteral("email"), ColumnType::Text, 100 },
        { QStringLiteral("codcli"), ColumnType::Text, 20 },
        { QStringLiteral("progressivo"), ColumnType::Long },
        { QStringLiteral("Fornitore"), ColumnType::Text, 2 },
        { QStringLiteral("DataInserimento"), ColumnType::DateTime },
        { QStringLiteral("Fido"), ColumnType::Double },
        { QStringLiteral("Attivo"), ColumnType::Boolean },
    };
}

// Eight columns; clienteID holds the ID of a clienti row, and autoid restarts for each client, so
// it takes both to identify a row.
QList<Column> autoColumns()
{
    return {
        { QStringLiteral("clienteID"), ColumnType::Long },
        { QStringLiteral("modelloauto"), ColumnType::Text, 100 },
        { QStringLiteral("Dati"), ColumnType::Text, 100 },
        { QStringLiteral("Codice"), ColumnType::Text, 50 },
        { QStringLiteral("Note"), ColumnType::Memo },
        { QStringLiteral("autoid"), ColumnType::Long },
        { QStringLiteral("targa"), ColumnType::Text, 20 },
        { QStringLiteral("dataprossimamanutenzione"), ColumnType::DateTime },
    };
}

} // namespace jet
