#pragma once

#include "archive/core/EquipmentRecord.h"

#include <QString>
#include <functional>
#include <optional>

class Archive;
class QWidget;

// What the equipment chooser answered for one client.
struct EquipmentChoice
{
    std::optional<EquipmentRecordData> row; // nullopt: left without choosing
    bool firstForAll = false; // every later client of the run gets its first row
};

// Shows the equipment chooser modally for one client of `archive`.
using EquipmentChooser = std::function<EquipmentChoice(
    QWidget *parent, const Archive &archive, const QString &clientId, const QString &clientName)>;
