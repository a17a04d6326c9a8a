#include "merge/post/PostalRun.h"

#include "merge/post/AddressBlock.h"

namespace {

// Room kept inside a label: its edges may be cut off a little, and the
// printer's own margins eat into the outer labels.
constexpr double labelPaddingX = 4;
constexpr double labelPaddingY = 2;
constexpr double windowPaddingX = 4;
constexpr double windowPaddingY = 3;

constexpr double addressLargestPt = 11;
constexpr double labelSmallestPt = 6;
constexpr double envelopeSmallestPt = 7;
constexpr double senderLargestPt = 9;
constexpr double senderSmallestPt = 6;

QString named(const ClientRecordData &client)
{
    return QStringLiteral("%1 (codice %2)").arg(client.RagioneSociale.simplified(), client.ID.trimmed());
}

FittedText fitInto(const QStringList &lines, const QRectF &box, double largest, double smallest)
{
    return FittedText::fit(lines, box.width(), box.height(), largest, smallest);
}

} // namespace

QString PostalRun::skipProblem(const LabelFormat &format, int skip)
{
    if (skip >= 0 && skip < format.labelsPerSheet())
        return {};
    return QStringLiteral("Etichette da saltare: da 0 a %1 su un foglio di %2")
        .arg(format.labelsPerSheet() - 1)
        .arg(format.labelsPerSheet());
}

PostalRun PostalRun::labels(const QList<ClientRecordData> &clients, const LabelFormat &format, int skip)
{
    PostalRun run;
    run.document.setGrid({ format.labelRect(0), format.columns, format.rows });
    const int perSheet = format.labelsPerSheet();
    int position = skip;
    for (const ClientRecordData &client : AddressBlock::oncePerClient(clients)) {
        const QRectF label = format.labelRect(position % perSheet);
        const QRectF inside = label.adjusted(labelPaddingX, labelPaddingY, -labelPaddingX, -labelPaddingY);
        const FittedText text
            = fitInto(AddressBlock::lines(client), inside, addressLargestPt, labelSmallestPt);
        if (text.cut)
            run.cut.append(named(client));
        run.document.addBox(position / perSheet + 1, inside, text);
        ++position;
        ++run.count;
    }
    return run;
}

PostalRun PostalRun::envelopes(
    const QList<ClientRecordData> &clients, const EnvelopeFormat &format, const QStringList &sender)
{
    PostalRun run;
    run.document = PostDocument(format.widthMm, format.heightMm);
    QStringList senderLines;
    for (const QString &line : sender) {
        if (!line.trimmed().isEmpty())
            senderLines.append(line.simplified());
    }
    const QRectF address
        = format.window.adjusted(windowPaddingX, windowPaddingY, -windowPaddingX, -windowPaddingY);
    // The sender is the same on every envelope; a sender too long is cut
    // the same way on all of them.
    const FittedText from = fitInto(senderLines, format.sender, senderLargestPt, senderSmallestPt);
    for (const ClientRecordData &client : AddressBlock::oncePerClient(clients)) {
        const int page = ++run.count;
        if (!from.lines.isEmpty())
            run.document.addBox(page, format.sender, from);
        const FittedText to
            = fitInto(AddressBlock::lines(client), address, addressLargestPt, envelopeSmallestPt);
        if (to.cut)
            run.cut.append(named(client));
        run.document.addBox(page, address, to);
    }
    return run;
}
