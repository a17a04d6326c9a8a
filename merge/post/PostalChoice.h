#pragma once

#include "merge/post/EnvelopeFormat.h"
#include "merge/post/LabelFormat.h"

#include <QPointF>
#include <QStringList>
#include <optional>

// How addresses are set on paper: the last line in capitals ("Indirizzi in
// maiuscolo"), and everything moved by the printer's offset (millimetres,
// x to the right, y down) to make up for how that printer shifts the page.
struct PostalLayout
{
    bool capitals = true;
    QPointF offsetMm;
};

// What the user chose to print for the listed clients: labels on a sheet
// format (some of its first labels already used) or envelopes of a size;
// or, for labels, only the test sheet that shows the printer's offset.
struct PostalChoice
{
    std::optional<LabelFormat> labels;
    int labelsSkip = 0;
    std::optional<EnvelopeFormat> envelope;
    PostalLayout layout;
    bool testSheet = false;
    QStringList sender; // the envelopes' sender, a line each; empty: none
};
