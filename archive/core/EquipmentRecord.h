#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Archive;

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
int GetQuanteAuto(const Archive &archive, const QString &clientId);

// The client's row whose `autoid` is the number in `equipmentNumber`.
EquipmentRecordData GetDatiAuto(const Archive &archive, const QString &clientId, const QString &equipmentNumber);

// A client's equipment rows, in `autoid` order, with their own `autoid`.
struct EquipmentEntry
{
    qint64 autoid = 0;
    QString modello;
    QString targa;
};
QList<EquipmentEntry> ListDatiAuto(const Archive &archive, const QString &clientId);
