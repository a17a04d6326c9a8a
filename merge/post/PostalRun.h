#pragma once

#include "archive/core/ClientRecord.h"
#include "merge/post/EnvelopeFormat.h"
#include "merge/post/LabelFormat.h"
#include "merge/post/PostDocument.h"
#include "merge/post/PostalChoice.h"

#include <QList>
#include <QStringList>

// Address labels and envelopes for a list of clients, one each per client
// (repeats in the list are dropped), as a document for the office.
struct PostalRun
{
    PostDocument document { LabelFormat::pageWidthMm, LabelFormat::pageHeightMm };
    int count = 0; // labels or envelopes made
    // The clients whose address did not fit even in the smallest text and
    // was cut, as "RagioneSociale (codice ID)".
    QStringList cut;
    // The clients whose address lacks what the post needs (postcode,
    // province, ...), as "RagioneSociale (codice ID): manca il CAP"; they
    // still get their label or envelope.
    QStringList incomplete;
    // The sender did not fit its place on the envelope even in the
    // smallest text and was cut.
    bool senderCut = false;

    // Labels on sheets of `format`, the first `skip` labels of the first
    // sheet left empty (a sheet already partly used).
    static PostalRun labels(const QList<ClientRecordData> &clients, const LabelFormat &format, int skip,
        const PostalLayout &layout = {});
    // Why `skip` labels cannot be skipped on `format`, in one Italian line,
    // or empty.
    static QString skipProblem(const LabelFormat &format, int skip);

    // One envelope a client: the address in the window, `sender` (lines of
    // text, empty lines dropped) at the top left.
    static PostalRun envelopes(const QList<ClientRecordData> &clients, const EnvelopeFormat &format,
        const QStringList &sender, const PostalLayout &layout = {});

    // One sheet for reading a printer's offset: the outline of every label
    // of `format` and a millimetre scale in each corner, all moved by the
    // offset of `layout`, and how to read it.
    static PostalRun testSheet(const LabelFormat &format, const PostalLayout &layout);
};
