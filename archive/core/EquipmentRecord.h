#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Archive;
class ClientId;

// The zero of the date type: 30 December 1899, 00:00. Stands for no date.
QDateTime emptyDate();

// One row of table `auto`.
struct EquipmentRecordData
{
    QString Modello;
    QString Dati;
    QString Codice;
    QString Note;
    QString Colonna6;
    QDateTime DataProssimaManutenzione = emptyDate();

    bool operator==(const EquipmentRecordData &) const = default;
};

// Empties the texts and the date of `record`; Colonna6 is kept.
void ClearEquipmentRecord(EquipmentRecordData &record);

// The readers below log their failures in the archive's error log and return
// what they had read so far; in a run (Archive::forRun) a logged failure
// ends the run instead, as DatabaseError.

// How many equipment rows the client owns (0 on failure).
int GetQuanteAuto(const Archive &archive, const ClientId &clientId);

// The client's row whose `autoid` is the number in `equipmentNumber`.
EquipmentRecordData GetDatiAuto(
    const Archive &archive, const ClientId &clientId, const QString &equipmentNumber);

// One of a client's equipment rows, read whole.
struct EquipmentRow
{
    qint64 autoid = 0;
    QString targa;
    EquipmentRecordData record;
};

// Every equipment row of the client, in `autoid` order, in one query: what
// a letter needs of the table, whichever row it then takes. A failed query
// is logged as GetQuanteAuto's (the count is what a letter asks first); a
// row that cannot be read as GetDatiAuto's, and the rows before it are
// returned.
[[nodiscard]] QList<EquipmentRow> ListEquipment(const Archive &archive, const ClientId &clientId);
