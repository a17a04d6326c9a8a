/*
 * Picks from the rows passed in without querying the archive itself; where no row is settled on,
 * the result is a default record with empty texts and emptyDate().
 */
#include "archive/core/LetterEquipment.h"

EquipmentRecordData LetterEquipment::choose(
    const Recipient &letter, const QList<EquipmentRow> &owned, const Ask &ask)
{
    if (letter.hasEquipment()) {
        for (const EquipmentRow &row : owned) {
            if (row.autoid == letter.autoid)
                return row.record;
        }
        return {};
    }
    if (owned.size() <= 1)
        return owned.isEmpty() ? EquipmentRecordData() : owned.first().record;
    // Calling an empty std::function would throw.
    if (!ask)
        return {};
    return ask(letter, owned).value_or(EquipmentRecordData());
}
