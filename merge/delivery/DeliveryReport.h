#pragma once

#include "merge/delivery/DeliveryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a delivery run did, for people: a CSV file with one row per letter and
// the totals line the terminal shows.
namespace DeliveryReport {

enum class CsvStyle
{
    Comma, // RFC 4180, for programs
    // Semicolons and a UTF-8 byte order mark: what a spreadsheet in an
    // Italian locale opens as columns, accents intact.
    Spreadsheet,
};

// UTF-8, comma separated, fields quoted as RFC 4180 asks, CR LF lines:
// cliente, ragione sociale, indirizzo, stato, risposta, message-id, ora,
// then what the receipts read back say: consegna (the state), data
// consegna, identificativo gestore, motivo (empty before any check). A
// cell that starts as a formula would (=, +, -, @) starts with a quote.
QByteArray csv(const QList<DeliveryEntry> &entries, CsvStyle style = CsvStyle::Comma);

// "Inviati 3, non inviati 1, rifiutati 0, da verificare 0, senza indirizzo 2,
// indirizzo non valido 1" (a dry run counts "scritti" instead of "inviati";
// letters an earlier run settled are counted apart), or "Nessuna lettera
// inviata: N già inviate in questo invio" when that is all there is.
// `byNumber`: a fax run's "senza numero" and "numero non valido" in place
// of the addresses.
QString totals(const QList<DeliveryEntry> &entries, bool byNumber = false);

// How many letters are in `state`.
qsizetype count(const QList<DeliveryEntry> &entries, const QString &state);

} // namespace DeliveryReport
