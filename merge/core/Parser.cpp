#include "merge/core/Parser.h"

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "archive/core/LetterEquipment.h"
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

void chooseEquipment(const Archive &archive, Recipient &letter, RunObserver &observer)
{
    letter.equipment = LetterEquipment::choose(letter, ListEquipment(archive, letter.clientId),
        [&observer](const Recipient &asked, const QList<EquipmentRow> &owned) {
            return observer.chooseEquipment(asked, owned);
        });
    letter.equipmentChosen = true;
}

bool Parser(const Archive &archive, Recipient &letter, TextDocument &document, const TextRange &copy,
    RunObserver &observer)
{
    if (!letter.isFilled())
        letter.client = GetItemCliente(archive, letter.clientId);
    if (!letter.equipmentChosen)
        letter.equipment = EquipmentRecordData();
    if (!letter.isFilled())
        return false;
    const ClientRecordData &client = letter.client;
    observer.fillingCopy(client.RagioneSociale);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Client))
        replaceEach(document, copy, field, client, EquipmentRecordData());

    // Without an equipment marker (in the copy, or in the letter's message)
    // the equipment table is not read at all; a letter made again keeps the
    // equipment chosen for it and is not asked again.
    if (!letter.equipmentChosen && (letter.wantsEquipment || needsEquipment(document, copy)))
        chooseEquipment(archive, letter, observer);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment))
        replaceEach(document, copy, field, client, letter.equipment);
    return true;
}
