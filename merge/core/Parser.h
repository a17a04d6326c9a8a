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
// most once, and only when the copy holds an equipment marker or the letter
// wants equipment for its message, and is chosen by LetterEquipment's rule,
// `observer` answering for a client owning several pieces; a letter whose
// equipment was already chosen keeps it. `observer` is also told whose copy is
// being filled. Only markers inside `copy` are replaced, so a copy whose
// client is missing keeps its markers and never receives another client's
// data. Returns false when the archive does not hold the client: then
// neither the copy nor the observer has been touched.
// Document failures propagate to the caller as DocumentError.
[[nodiscard]] bool Parser(const Archive &archive, Recipient &letter, TextDocument &document,
    const TextRange &copy, RunObserver &observer);

// Reads the client's equipment and chooses the letter's by LetterEquipment's
// rule, `observer` answering for several pieces; the letter then keeps it
// (Recipient::equipmentChosen), so that the blocks of text that depend on
// it and the copy's markers read one choice. Throws DatabaseError.
void chooseEquipment(const Archive &archive, Recipient &letter, RunObserver &observer);
