#pragma once

#include "archive/core/EquipmentRecord.h"

#include <QString>
#include <optional>

// What the marker substitution needs from the window that runs it.
class ParserView
{
public:
    virtual ~ParserView() = default;

    // The caption of LabelRagSoc: which client's copy is being filled.
    virtual void setProgressText(const QString &text) = 0;

    // Lets the user pick one of the client's pieces of equipment
    // (FormLookupAuto, modal): the chosen row, or nullopt when the user left
    // without choosing.
    virtual std::optional<EquipmentRecordData> chooseEquipment(const QString &clientId) = 0;
};
