#pragma once

#include "platform/document/TextRange.h"

#include <QString>

class Archive;
class ParserView;
class TextDocument;

// Fills one recipient's copy of the prototype with that client's data, read
// from `archive`; the user chooses among several pieces of equipment through
// `view`. Only
// markers inside `copy` are replaced, so a copy whose client is missing keeps
// its markers and never receives another client's data. A client missing
// from the archive leaves the copy and the progress text untouched.
// Document failures propagate to the caller as DocumentError.
void Parser(const Archive &archive, const QString &clientId, TextDocument &document, const TextRange &copy,
    ParserView &view);
