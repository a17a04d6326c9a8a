#pragma once

#include "merge/post/EnvelopeFormat.h"
#include "merge/post/LabelFormat.h"

#include <QStringList>
#include <optional>

// What the user chose to print for the listed clients: labels on a sheet
// format (some of its first labels already used) or envelopes of a size.
struct PostalChoice
{
    std::optional<LabelFormat> labels;
    int labelsSkip = 0;
    std::optional<EnvelopeFormat> envelope;
    QStringList sender; // the envelopes' sender, a line each; empty: none
};
