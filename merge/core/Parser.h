#pragma once

#include "archive/core/ClientRecord.h"
#include "platform/document/TextRange.h"

#include <QString>
#include <optional>

class Archive;
class RunObserver;
class TextDocument;

// Fills one recipient's copy of the prototype with that client's data, read
// from `archive`; `observer` is told whose copy it fills and chooses among
// several pieces of equipment. Only
// markers inside `copy` are replaced, so a copy whose client is missing keeps
// its markers and never receives another client's data. Gives the client that
// filled the copy; nullopt when the archive does not hold it, and then
// neither the copy nor the observer has been touched.
// Document failures propagate to the caller as DocumentError.
std::optional<ClientRecordData> Parser(const Archive &archive, const QString &clientId, TextDocument &document,
    const TextRange &copy, RunObserver &observer);
