#pragma once

#include "archive/core/Recipient.h"

#include <QList>
#include <QString>

class Archive;
class LetterWriter;
class QTextStream;
struct BatchOptions;

// plicora-merge --send-mail: every letter written as a PDF by `writer` and
// mailed to its client as it is finished; the letters that cannot go by
// mail are written to --out or --split when given. Settings and password are
// looked up first, and the server is asked to log in before any letter is
// made, so a wrong password costs no conversion. `archive` is the run's
// snapshot. Returns the exit code; each problem is one line on `err`.
// Throws what LetterWriter throws.
int sendByMail(const BatchOptions &options, const Archive &archive, const QList<Recipient> &letters,
    LetterWriter &writer, QTextStream &out, QTextStream &err);
