#include "merge/post/PostalRun.h"

#include "merge/post/AddressBlock.h"
#include "merge/post/PostSettings.h"

#include <algorithm>

namespace {

// Room kept inside a label: its edges may be cut off a little, and the
// printer's own margins eat into the outer labels.
constexpr double labelPaddingX = 4;
constexpr double labelPaddingY = 2;
// Room inside an envelope's window: the address must not touch its edge,
// and the letter may slide a little in the envelope.
constexpr double windowPaddingX = 5;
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
    return FittedText::fit(lines, box.width(), box.height(), largest, smallest, AddressBlock::maxLines);
}

// Where `count` labels `pitch` apart start and the last one ends, from
// `first`, kept on the page (an offset may push the outer ones past it).
QList<double> edges(double first, double pitch, double size, int count, double page)
{
    QList<double> at;
    for (int i = 0; i < count; ++i)
        at.append(first + i * pitch);
    at.append(first + (count - 1) * pitch + size);
    for (double &edge : at)
        edge = std::clamp(edge, 0.0, page);
    return at;
}

// Text on the test sheet.
void writeNote(PostDocument &document, const QRectF &at, const QStringList &lines, double pointSize)
{
    document.addBox(1, at, FittedText::fit(lines, at.width(), at.height(), pointSize, 5));
}

// A millimetre scale from a corner of the page along one edge: ticks every
// millimetre from the edge to 30 mm, longer every 5, numbered every 10.
// `corner` is the page's corner, `along` the unit step away from it,
// `inward` the unit step into the page; the scale runs 15 mm inside.
void writeScale(PostDocument &document, const QPointF &corner, const QPointF &along, const QPointF &inward,
    const QPointF &offset)
{
    constexpr double length = 30;
    constexpr double inset = 15;
    const QPointF base = corner + inward * inset + offset;
    document.addLine(1, QLineF(base, base + along * length));
    for (int mm = 0; mm <= int(length); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 3 : 1.5;
        const QPointF at = base + along * mm;
        document.addLine(1, QLineF(at, at - inward * tick));
        if (mm > 0 && mm % 10 == 0) {
            const QPointF label = at + inward * 2.5;
            writeNote(document, QRectF(label - QPointF(3, 1.5), QSizeF(6, 3)), { QString::number(mm) }, 6);
        }
    }
}

} // namespace

QString PostalRun::skipProblem(const LabelFormat &format, int skip)
{
    // At least one label of the first sheet must remain: on 3x8, 0 to 23 pass and 24 is refused.
    if (skip >= 0 && skip < format.labelsPerSheet())
        return {};
    return QStringLiteral("Etichette da saltare: da 0 a %1 su un foglio di %2")
        .arg(format.labelsPerSheet() - 1)
        .arg(format.labelsPerSheet());
}

PostalRun PostalRun::labels(
    const QList<ClientRecordData> &clients, const LabelFormat &format, int skip, const PostalLayout &layout)
{
    PostalRun run;
    const QPointF first = format.firstMm + layout.offsetMm;
    run.document.setGrid({ edges(first.x(), format.pitchMm.width(), format.widthMm, format.columns,
                               LabelFormat::pageWidthMm),
        edges(first.y(), format.pitchMm.height(), format.heightMm, format.rows, LabelFormat::pageHeightMm) });
    const int perSheet = format.labelsPerSheet();
    int position = skip;
    for (const ClientRecordData &client : AddressBlock::oncePerClient(clients)) {
        const QRectF label = format.labelRect(position % perSheet).translated(layout.offsetMm);
        const QRectF inside = label.adjusted(labelPaddingX, labelPaddingY, -labelPaddingX, -labelPaddingY);
        const FittedText text = fitInto(
            AddressBlock::lines(client, layout.capitals), inside, addressLargestPt, labelSmallestPt);
        if (text.cut)
            run.cut.append(named(client));
        if (const QString missing = AddressBlock::incompleteness(client); !missing.isEmpty())
            run.incomplete.append(named(client) + QStringLiteral(": ") + missing);
        run.document.addBox(position / perSheet + 1, inside, text);
        ++position;
        ++run.count;
    }
    return run;
}

PostalRun PostalRun::envelopes(const QList<ClientRecordData> &clients, const EnvelopeFormat &format,
    const QStringList &sender, const PostalLayout &layout)
{
    PostalRun run;
    run.document = PostDocument(format.widthMm, format.heightMm);
    QStringList senderLines;
    for (const QString &line : sender) {
        if (!line.trimmed().isEmpty())
            senderLines.append(line.simplified());
    }
    const QRectF address
        = format.window.adjusted(windowPaddingX, windowPaddingY, -windowPaddingX, -windowPaddingY)
              .translated(layout.offsetMm);
    const QRectF senderBox = format.sender.translated(layout.offsetMm);
    // The sender is the same on every envelope: shrunk, and cut when it
    // still does not fit, the same way on all of them.
    const FittedText from = fitInto(senderLines, senderBox, senderLargestPt, senderSmallestPt);
    run.senderCut = from.cut;
    for (const ClientRecordData &client : AddressBlock::oncePerClient(clients)) {
        const int page = ++run.count;
        if (!from.lines.isEmpty())
            run.document.addBox(page, senderBox, from);
        const FittedText to = fitInto(
            AddressBlock::lines(client, layout.capitals), address, addressLargestPt, envelopeSmallestPt);
        if (to.cut)
            run.cut.append(named(client));
        if (const QString missing = AddressBlock::incompleteness(client); !missing.isEmpty())
            run.incomplete.append(named(client) + QStringLiteral(": ") + missing);
        run.document.addBox(page, address, to);
    }
    return run;
}

PostalRun PostalRun::testSheet(const LabelFormat &format, const PostalLayout &layout)
{
    PostalRun run;
    const QPointF offset = layout.offsetMm;
    for (int label = 0; label < format.labelsPerSheet(); ++label)
        run.document.addOutline(1, format.labelRect(label).translated(offset));
    constexpr double width = LabelFormat::pageWidthMm;
    constexpr double height = LabelFormat::pageHeightMm;
    const QPointF right(1, 0);
    const QPointF down(0, 1);
    // Along the top and bottom edges from each corner, and down and up the
    // sides.
    writeScale(run.document, { 0, 0 }, right, down, offset);
    writeScale(run.document, { 0, 0 }, down, right, offset);
    writeScale(run.document, { width, 0 }, -right, down, offset);
    writeScale(run.document, { width, 0 }, down, -right, offset);
    writeScale(run.document, { 0, height }, right, -down, offset);
    writeScale(run.document, { 0, height }, -down, right, offset);
    writeScale(run.document, { width, height }, -right, -down, offset);
    writeScale(run.document, { width, height }, -down, -right, offset);
    // How to read it, in the middle of the sheet.
    const QString current = PostSettings::offsetText(offset);
    writeNote(run.document, QRectF(50, 120, 110, 50).translated(offset),
        { QStringLiteral("Foglio di prova: %1").arg(format.name),
            QStringLiteral("Scostamento applicato: %1 mm").arg(current),
            QStringLiteral("Le tacche 10, 20 e 30 vanno misurate dal bordo del foglio:"),
            QStringLiteral("se cadono d mm più a destra (o più in basso) del dovuto,"),
            QStringLiteral("togliere d dallo scostamento X (o Y); più a sinistra (o più"),
            QStringLiteral("in alto), aggiungerlo. I riquadri sono le etichette.") },
        9);
    run.count = 1;
    return run;
}
