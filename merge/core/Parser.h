#pragma once

#include "archive/core/Recipient.h"
#include "platform/document/TextRange.h"

#include <optional>

class Archive;
class RunObserver;
class TextDocument;

// Fills `letter`'s copy of the prototype with its client's data and records
// in `letter` the client row and the equipment it was filled with. The
// client row is read from `archive` unless the letter already carries it
// (read when the recipients were chosen); the client's equipment is read at
// most once, and only when the copy holds an equipment marker. Equipment
// chosen in advance is used as it is; otherwise a single row is used, and
// `observer` chooses among several. `observer` is also told whose copy is
// being filled. Only markers inside `copy` are replaced, so a copy whose
// client is missing keeps its markers and never receives another client's
// data. Returns false when the archive does not hold the client: then
// neither the copy nor the observer has been touched.
// Document failures propagate to the caller as DocumentError.
// `equipment`, when given, is the letter's equipment already chosen (for
// the blocks of text that depend on it): it is used without reading or
// asking again.
[[nodiscard]] bool Parser(const Archive &archive, Recipient &letter, TextDocument &document,
    const TextRange &copy, RunObserver &observer,
    const std::optional<EquipmentRecordData> &equipment = std::nullopt);

// The equipment a letter is filled with: chosen in advance, the client's
// only piece, or the one `observer` chooses among several (none when it
// chooses none). Throws DatabaseError.
EquipmentRecordData letterEquipment(const Archive &archive, const Recipient &letter, RunObserver &observer);
