#pragma once

#include "archive/core/EquipmentRecord.h"
#include "archive/core/Recipient.h"

#include <QList>
#include <functional>
#include <optional>

// The one rule for the equipment a letter is filled with, for the window
// and the batch alike: the row chosen in advance (none when the client no
// longer owns it); else the client's only piece; else the answer of `ask`
// (the user in the window, --equipment in the batch), none when it gives
// none. `ask` is called only for a client owning several pieces.
namespace LetterEquipment {

using Ask = std::function<std::optional<EquipmentRecordData>(const Recipient &, const QList<EquipmentRow> &)>;

[[nodiscard]] EquipmentRecordData choose(
    const Recipient &letter, const QList<EquipmentRow> &owned, const Ask &ask);

} // namespace LetterEquipment
