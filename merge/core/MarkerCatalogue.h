#pragma once

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"

#include <QList>
#include <QString>
#include <functional>

// The one table of merge fields. The field tree of the designer lists it in
// this order and types "//" + designer key + "\\"; the substitution searches
// the searched marker, in step order, and inserts the source value.
struct MarkerField
{
    enum class Group
    {
        Client,
        Equipment
    };

    Group group;
    QString designerKey;
    QString caption;
    QString searchedMarker;
    std::function<QString(const ClientRecordData &client, const EquipmentRecordData &equipment)> value;
    int step;

    QString typedMarker() const;
};

namespace MarkerCatalogue {

// The 19 fields in the order the designer lists them.
const QList<MarkerField> &fields();

// The fields of one group in substitution order (client 1-14, equipment 15-19).
QList<MarkerField> inStepOrder(MarkerField::Group group);

// "//" + key + "\\"
QString markerFor(const QString &key);

// The field a key names, the designer key or the searched marker's,
// ignoring letter case as the substitution does; nullptr for none.
const MarkerField *fieldFor(const QString &key);

// Whether the field `key` names has a value for the client and equipment:
// a value of blanks only is none, and so is a key of no field.
bool hasValue(const QString &key, const ClientRecordData &client, const EquipmentRecordData &equipment);

// The tree nodes that group fields and carry no marker.
inline const QString rootKey = QStringLiteral("father");
inline const QString rootCaption = QStringLiteral("Cliente");
inline const QString equipmentGroupKey = QStringLiteral("Auto_");
inline const QString equipmentGroupCaption = QStringLiteral("Attrezzature del cliente");

} // namespace MarkerCatalogue
