#pragma once

#include "tools/jetwriter/JetWriter.h"

// The two tables of the invoicing product's archive, as its readers expect
// them: same names, same column order, same types.
namespace jet {

// clienti: ID, RagioneSociale, Indirizzo, Citta, Provincia, Cap, PartitaIva, CodiceFiscale, Tele1, Tele2,
// Cellu, NoteCliente, email, codcli, progressivo, Fornitore ("SI" supplier / "NO" client),
// DataInserimento, Fido, Attivo.
QList<Column> clientiColumns();

// auto: clienteID, modelloauto, Dati, Codice, Note, autoid (equipment number within the client), targa,
// dataprossimamanutenzione.
QList<Column> autoColumns();

} // namespace jet
