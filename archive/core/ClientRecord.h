#pragma once

#include <QString>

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

// The current client, shared by the whole program.
extern ClientRecordData ClientRecord;

void ClearClientRecord();

// Loads one client by identifier. Failures are logged; the record is then
// filled as far as the read got.
ClientRecordData GetItemCliente(const QString &id);
