#include "merge/core/Parser.h"

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/core/RunObserver.h"
#include "platform/document/TextDocument.h"

#include <algorithm>

namespace {

// Every occurrence the copy holds when the step starts is replaced once: the
// search goes on after each inserted value, so a value that holds its own
// marker cannot be found again and the step always ends.
void replaceEach(TextDocument &document, const TextRange &copy, const MarkerField &field,
    const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    const QString value = field.value(client, equipment);
    TextPosition from = copy.start();
    while (const auto inserted = document.replaceNext(copy, from, field.searchedMarker, value))
        from = inserted->end();
}

bool needsEquipment(const TextDocument &document, const TextRange &copy)
{
    const QList<MarkerField> &fields = MarkerCatalogue::fields();
    return std::any_of(fields.begin(), fields.end(), [&](const MarkerField &field) {
        return field.group == MarkerField::Group::Equipment && document.contains(copy, field.searchedMarker);
    });
}

} // namespace

// Equipment chosen in advance is the letter's whatever the client owns now
// (none when the row is gone); a single row is used as it is, and several
// are the observer's choice; leaving the chooser without choosing leaves the
// equipment fields empty.
EquipmentRecordData letterEquipment(const Archive &archive, const Recipient &letter, RunObserver &observer)
{
    const QList<EquipmentRow> owned = ListEquipment(archive, letter.clientId);
    if (letter.hasEquipment()) {
        for (const EquipmentRow &row : owned) {
            if (row.autoid == letter.autoid)
                return row.record;
        }
        return EquipmentRecordData();
    }
    if (owned.size() <= 1)
        return owned.isEmpty() ? EquipmentRecordData() : owned.first().record;
    return observer.chooseEquipment(letter, owned).value_or(EquipmentRecordData());
}

bool Parser(const Archive &archive, Recipient &letter, TextDocument &document, const TextRange &copy,
    RunObserver &observer, const std::optional<EquipmentRecordData> &equipment)
{
    if (!letter.isFilled())
        letter.client = GetItemCliente(archive, letter.clientId);
    letter.equipment = EquipmentRecordData();
    if (!letter.isFilled())
        return false;
    const ClientRecordData &client = letter.client;
    observer.fillingCopy(client.RagioneSociale);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Client))
        replaceEach(document, copy, field, client, EquipmentRecordData());

    // Without an equipment marker the equipment table is not read at all.
    if (equipment)
        letter.equipment = *equipment;
    else if (needsEquipment(document, copy))
        letter.equipment = letterEquipment(archive, letter, observer);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment))
        replaceEach(document, copy, field, client, letter.equipment);
    return true;
}
