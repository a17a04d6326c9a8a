/*
 * Holds the table of merge fields and answers questions about it. buildCatalogue() fills it once,
 * and each entry carries a function that reads its text from a client or an equipment record, so
 * callers treat both groups alike. fieldFor() finds an entry by key, and hasValue() runs that
 * entry's function to decide whether a field counts as filled. List order and step are
 * independent: the first is for display, the second for substitution.
 */
#include "merge/core/MarkerCatalogue.h"

#include "merge/core/DateText.h"

#include <algorithm>

namespace {

using Group = MarkerField::Group;

// `source` points to a member of the client record, so one lambda serves all client fields and
// ignores the equipment.
MarkerField clientField(
    const char *key, const char *caption, const char *marker, QString ClientRecordData::*source, int step)
{
    return { Group::Client, QString::fromUtf8(key), QString::fromUtf8(caption), QString::fromUtf8(marker),
        [source](const ClientRecordData &client, const EquipmentRecordData &) { return client.*source; },
        step };
}

// Equipment markers are always built from the designer key itself.
MarkerField equipmentField(const char *key, const char *caption,
    std::function<QString(const EquipmentRecordData &)> source, int step)
{
    const QString designerKey = QString::fromUtf8(key);
    return { Group::Equipment, designerKey, QString::fromUtf8(caption),
        MarkerCatalogue::markerFor(designerKey),
        [source](
            const ClientRecordData &, const EquipmentRecordData &equipment) { return source(equipment); },
        step };
}

QList<MarkerField> buildCatalogue()
{
    using C = ClientRecordData;
    using E = EquipmentRecordData;
    // The raw strings hold both backslashes as they stand. Some searched markers differ from their
    // designer key in letter case, such as "citta" and //Citta\\, so comparisons between them must
    // ignore case. Steps must stay distinct: std::sort does not keep the order of equal ones. The
    // date goes through letterDateText(), so an empty date gives empty text and counts as no
    // value.
    return {
        clientField("ID", "Identificativo", R"(//ID\\)", &C::ID, 1),
        clientField("CodCLi", "Codice Personale", R"(//CodCLI\\)", &C::CodCli, 2),
        clientField("RagioneSociale", "Ragione Sociale", R"(//RagioneSociale\\)", &C::RagioneSociale, 3),
        equipmentField(
            "Attrezzatura_Modello", "Modello Attrezzatura", [](const E &e) { return e.Modello; }, 15),
        equipmentField(
            "Attrezzatura_Dati", "Dati Attrezz.", [](const E &e) { return e.Dati; }, 16),
        equipmentField(
            "Attrezzatura_Codice", "Codice Attrezz.", [](const E &e) { return e.Codice; }, 19),
        equipmentField(
            "Attrezzatura_Note", "Note Attrezz.", [](const E &e) { return e.Note; }, 17),
        equipmentField(
            "Attrezzatura_DataProssimaManutenzione", "Data Scadenza Manutenzione",
            [](const E &e) { return letterDateText(e.DataProssimaManutenzione); }, 18),
        clientField("Indirizzo", "Indirizzo", R"(//Indirizzo\\)", &C::Indirizzo, 4),
        clientField("citta", "Citta", R"(//Citta\\)", &C::Citta, 5),
        clientField("Provincia", "Provincia", R"(//Provincia\\)", &C::Provincia, 6),
        clientField("Cap", "Cap", R"(//Cap\\)", &C::Cap, 7),
        clientField("PartitaIva", "Partita Iva", R"(//PartitaIva\\)", &C::PartitaIva, 8),
        clientField("codicefiscale", "Codice Fiscale", R"(//codicefiscale\\)", &C::CodiceFiscale, 9),
        clientField("tele1", "Telefono", R"(//tele1\\)", &C::Tele1, 10),
        clientField("tele2", "Tel 2/Fax", R"(//tele2\\)", &C::Tele2, 11),
        clientField("cellu", "Cellulare", R"(//cellu\\)", &C::Cellu, 12),
        clientField("Email", "EMAIL", R"(//EMail\\)", &C::EMail, 14),
        clientField("NoteCliente", "Note sul Cliente", R"(//NoteCliente\\)", &C::NoteCliente, 13),
    };
}

} // namespace

QString MarkerField::typedMarker() const
{
    return MarkerCatalogue::markerFor(designerKey);
}

namespace MarkerCatalogue {

const QList<MarkerField> &fields()
{
    // Built at the first call and constant afterwards, so the pointers fieldFor() gives out stay
    // valid while the program runs.
    static const QList<MarkerField> catalogue = buildCatalogue();
    return catalogue;
}

QList<MarkerField> inStepOrder(MarkerField::Group group)
{
    QList<MarkerField> result;
    for (const MarkerField &field : fields()) {
        if (field.group == group)
            result.append(field);
    }
    std::sort(result.begin(), result.end(),
        [](const MarkerField &a, const MarkerField &b) { return a.step < b.step; });
    return result;
}

QString markerFor(const QString &key)
{
    return QStringLiteral("//") + key + QStringLiteral("\\\\");
}

const MarkerField *fieldFor(const QString &key)
{
    const QString marker = markerFor(key);
    for (const MarkerField &field : fields()) {
        if (field.designerKey.compare(key, Qt::CaseInsensitive) == 0
            || field.searchedMarker.compare(marker, Qt::CaseInsensitive) == 0)
            return &field;
    }
    return nullptr;
}

bool hasValue(const QString &key, const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    const MarkerField *field = fieldFor(key);
    // The null test comes first because an unknown key has no entry to call. A field of blanks
    // counts as empty after trimming.
    return field && !field->value(client, equipment).trimmed().isEmpty();
}

} // namespace MarkerCatalogue
