#pragma once

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"

#include <QString>

// One letter of a run: the client it goes to and, for a maintenance
// reminder, the equipment row it is filled with. Once the letter is made,
// `client` and `equipment` hold the data it was filled with.
struct Recipient
{
    QString clientId;
    QString name; // RagioneSociale; empty when the archive lacks the client
    qint64 autoid = 0; // 0: no row chosen in advance
    QString targa; // the chosen row's plate, for file names

    ClientRecordData client;
    EquipmentRecordData equipment;

    bool hasEquipment() const { return autoid != 0; }
    bool operator==(const Recipient &) const = default;
};
