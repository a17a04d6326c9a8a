#pragma once

#include "archive/core/ClientId.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "archive/core/LetterKey.h"

#include <QString>

// One letter of a run, from the choice of recipients to the written file
// and its delivery: the client it goes to, the equipment row chosen in
// advance when there is one (a maintenance reminder), and, once the letter
// is filled, the client row and the equipment it was filled with.
struct Recipient
{
    // Every member has a default, so a letter is written with the first few.
    ClientId clientId {};
    QString name {}; // RagioneSociale as chosen; empty when the archive lacks the client
    qint64 autoid = 0; // the equipment row chosen in advance; 0: none
    QString targa {}; // that row's plate (its model when it has none), for file names

    // Filled with equipment even where the prototype names none: its
    // message does.
    bool wantsEquipment = false;

    // Filled by the merge: empty until the letter is made, and for a client
    // the archive does not hold.
    ClientRecordData client {};
    EquipmentRecordData equipment {};
    // The equipment above was chosen for this letter (asked at most once):
    // a letter made again is filled with it as it is.
    bool equipmentChosen = false;

    LetterKey key() const { return { clientId, autoid }; }
    bool hasEquipment() const { return autoid != 0; }
    // The letter was filled from the archive's row of its client.
    bool isFilled() const { return !client.ID.isEmpty(); }
    bool operator==(const Recipient &) const = default;
};
