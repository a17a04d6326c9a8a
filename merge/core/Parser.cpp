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

// A single row is loaded by its own equipment number, whatever it is; with
// no row (or a failed count) number 1 is asked for, which gives an empty
// record when there is none.
QString equipmentNumberOfOnlyRow(const Archive &archive, const QString &clientId, int count)
{
    if (count == 1) {
        const QList<EquipmentEntry> rows = ListDatiAuto(archive, clientId);
        if (rows.size() == 1)
            return QString::number(rows.first().autoid);
    }
    return QStringLiteral("1");
}

// Several rows are the user's choice; leaving the chooser without choosing
// leaves the equipment fields empty.
EquipmentRecordData loadEquipment(const Archive &archive, const QString &clientId, RunObserver &observer)
{
    const int count = GetQuanteAuto(archive, clientId);
    if (count <= 1)
        return GetDatiAuto(archive, clientId, equipmentNumberOfOnlyRow(archive, clientId, count));
    return observer.chooseEquipment(clientId).value_or(EquipmentRecordData());
}

} // namespace

std::optional<ClientRecordData> Parser(const Archive &archive, const QString &clientId, TextDocument &document,
    const TextRange &copy, RunObserver &observer)
{
    const ClientRecordData client = GetItemCliente(archive, clientId);
    if (client.ID.isEmpty())
        return std::nullopt;
    observer.fillingCopy(client.RagioneSociale);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Client))
        replaceEach(document, copy, field, client, EquipmentRecordData());

    // Without an equipment marker the equipment table is not read at all.
    const EquipmentRecordData equipment
        = needsEquipment(document, copy) ? loadEquipment(archive, client.ID, observer) : EquipmentRecordData();

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment))
        replaceEach(document, copy, field, client, equipment);
    return client;
}
