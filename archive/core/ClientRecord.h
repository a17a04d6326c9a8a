#pragma once

#include <QString>

class Archive;
class ClientId;
class Snapshot;

// One client of table `clienti`; the empty text stands for a missing value.
struct ClientRecordData
{
    QString ID;
    QString RagioneSociale;
    QString Indirizzo;
    QString Citta;
    QString Provincia;
    QString Cap;
    QString PartitaIva;
    QString CodiceFiscale;
    QString Tele1;
    QString Tele2;
    QString Cellu;
    QString NoteCliente;
    QString EMail;
    QString CodCli;

    bool operator==(const ClientRecordData &) const = default;
};

// Empties every field of `record`.
void ClearClientRecord(ClientRecordData &record);

// Loads one client by identifier from `archive`. Failures are logged in the
// archive's error log; the record is then filled as far as the read got,
// except in a run (Archive::forRun), where the failure ends the run as
// DatabaseError.
ClientRecordData GetItemCliente(const Archive &archive, const ClientId &id);

// The client on the current row of `rows`, a query over all columns of
// `clienti` (first in the query's columns). Throws DatabaseError.
[[nodiscard]] ClientRecordData clientRecordAt(const Snapshot &rows);
