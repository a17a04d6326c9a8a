#pragma once

#include <QString>

// What the marker substitution needs from the window that runs it.
class ParserView
{
public:
    virtual ~ParserView() = default;

    // The caption of LabelRagSoc: which client's copy is being filled.
    virtual void setProgressText(const QString &text) = 0;

    // Lets the user pick one of the client in ClientRecord.ID's pieces of
    // equipment (FormLookupAuto, modal). The choice is left in
    // EquipmentRecord; leaving without choosing leaves it untouched.
    virtual void chooseEquipment() = 0;
};
