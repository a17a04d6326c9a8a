#pragma once

#include "archive/core/ClientRecord.h"

#include <QList>
#include <QStringList>

// The address of a client as Italian post wants it on an envelope or a
// label: RagioneSociale; Indirizzo; Cap Citta (Provincia). Blanks around
// values are trimmed and empty lines dropped; a missing province drops its
// brackets.
namespace AddressBlock {

QStringList lines(const ClientRecordData &client);

// `clients` without repeats, first one kept: a client brought several times
// by the selection (one maintenance row each) gets one envelope or label.
// Identifiers are the same client when their numbers are equal.
QList<ClientRecordData> oncePerClient(const QList<ClientRecordData> &clients);

} // namespace AddressBlock
