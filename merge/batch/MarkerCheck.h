#pragma once

#include "merge/batch/BatchOptions.h"

#include <QTextStream>
#include <optional>

// plicora-merge's check of the prototype and the message texts for markers
// typed wrong (see PrototypeCheck), before anything is written or sent.
namespace MarkerCheck {

// Before a run of letters: nullopt when nothing is suspect (or
// --ignore-unknown-markers is given); otherwise the list on `err` and
// BatchOptions::UsageError. A prototype that cannot be read is left to the
// run, which says why.
std::optional<int> refuseSuspects(const BatchOptions &options, QTextStream &err);

// --check-prototype FILE: the list on `out`; 0 when there is nothing to
// report, 1 otherwise (also when FILE cannot be read, said on `err`).
int checkOnly(const BatchOptions &options, QTextStream &out, QTextStream &err);

} // namespace MarkerCheck
