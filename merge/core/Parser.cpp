#include "merge/core/Parser.h"

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/core/ParserView.h"
#include "platform/document/TextDocument.h"

#include <algorithm>

namespace {

// Every occurrence the copy holds when the step starts is replaced once: the
// search goes on after each inserted value, so a value that holds its own
// marker cannot be found again and the step always ends.
void replaceEach(
    TextDocument &document, const TextRange &copy, const MarkerField &field, const ClientRecordData &client)
{
    const QString value = field.value(client, EquipmentRecord);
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
QString equipmentNumberOfOnlyRow(const QString &clientId, int count)
{
    if (count == 1) {
        const QList<EquipmentEntry> rows = ListDatiAuto(clientId);
        if (rows.size() == 1)
            return QString::number(rows.first().autoid);
    }
    return QStringLiteral("1");
}

void loadEquipment(const QString &clientId, ParserView &view)
{
    const int count = GetQuanteAuto(clientId);
    if (count <= 1) {
        EquipmentRecord = GetDatiAuto(clientId, equipmentNumberOfOnlyRow(clientId, count));
        return;
    }
    ClearClientRecord();
    ClientRecord.ID = clientId;
    view.chooseEquipment();
}

} // namespace

void Parser(const QString &clientId, TextDocument &document, const TextRange &copy, ParserView &view)
{
    const ClientRecordData client = GetItemCliente(clientId);
    if (client.ID.isEmpty())
        return;
    view.setProgressText(QStringLiteral("Creazione Documento per ") + client.RagioneSociale);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Client))
        replaceEach(document, copy, field, client);

    const bool found = needsEquipment(document, copy);
    ClearEquipmentRecord();
    if (found)
        loadEquipment(client.ID, view);

    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment))
        replaceEach(document, copy, field, client);
}
