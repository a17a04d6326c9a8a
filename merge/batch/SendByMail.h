#pragma once

#include "archive/core/Recipient.h"
#include "merge/delivery/DeliveryEntry.h"

#include <QList>
#include <QString>

class LetterWriter;
class PasswordSource;
class Printer;
class QTextStream;
struct BatchOptions;

// plicora-merge --send-mail: every letter written as a PDF by `writer` and
// mailed to its client as it is finished (with --send-fax: faxed, through
// the gateway or the fax queue, the letters without a valid number
// treated as those without an address); the letters that cannot go by
// mail are written as one `document` (--out, or a work file when they are
// only printed) and, with --print, sent to `printer`; or to --split's
// folder, one file each. Settings and password (from `passwords`) are
// looked up first, and the server is asked to log in before any letter is
// made, so a wrong password costs no conversion. `letters` are filled as
// they were chosen (the merge reads no client row again). A letter already
// sent in this mailing is skipped, and so is one sent in the last 30 days
// from a prototype of the same name or content unless --send-again.
// Returns the exit code; each problem is one line on `err`. Throws what
// LetterWriter throws.
// plicora-merge --check-receipts: the receipts folder read (ReceiptCheck)
// and the letters of the mailing the options name (or, without
// --prototype, of the last 30 days) reported with what their receipts
// say: the totals on `out`, each letter not delivered on `err`, --report's
// CSV. Returns 0 when every letter was delivered or still waits, 1 when the
// check failed or some letter was not delivered or has no receipt 24 hours
// after its acceptance. `toPaper`, when given, gets the letters not
// delivered that were not put on paper yet, and `onlyThose` whether they
// alone made the code 1.
struct UndeliveredLetter
{
    QString runKey;
    DeliveryEntry entry;
};
// What --check-receipts puts on paper for a letter not delivered, as the
// journal records it: "lettera", "etichetta" (--labels) or "busta"
// (--envelope); each once.
QString paperKind(const BatchOptions &options);

int checkReceipts(const BatchOptions &options, PasswordSource &passwords, QTextStream &out, QTextStream &err,
    QList<UndeliveredLetter> *toPaper = nullptr, bool *onlyThose = nullptr);

int sendByMail(const BatchOptions &options, const QList<Recipient> &letters, LetterWriter &writer,
    Printer &printer, const QString &document, PasswordSource &passwords, QTextStream &out, QTextStream &err);
