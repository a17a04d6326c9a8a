#pragma once

#include "archive/core/ClientRecord.h"

#include <QList>
#include <QStringList>

// The address of a client as Poste Italiane's addressing standard wants it
// on an envelope or a label: RagioneSociale; Indirizzo; "CAP LOCALITÀ
// SIGLA" ("56122 PISA PI", no brackets round the province). Blanks around
// and inside values are tidied and empty lines dropped. Longer lines are
// wrapped by whoever sets them (FittedText), up to `maxLines` in all.
namespace AddressBlock {

// At most this many lines on an envelope or a label.
constexpr int maxLines = 6;

// With `capitals`, the last line (postcode, locality, province) is in
// capitals, as the standard recommends.
QStringList lines(const ClientRecordData &client, bool capitals = true);

// Why the address of `client` is not one the post delivers as it is
// ("manca il CAP", "manca la provincia", ...), or empty. The client still
// gets its label; the caller lists it before printing.
QString incompleteness(const ClientRecordData &client);

// `clients` without repeats, first one kept: a client brought several times
// by the selection (one maintenance row each) gets one envelope or label.
// Identifiers are the same client when their numbers are equal.
QList<ClientRecordData> oncePerClient(const QList<ClientRecordData> &clients);

} // namespace AddressBlock
