/*
 * Finds the condition markers in a text, pairs them into nested blocks and works out what to cut
 * for one letter. cuts() takes the full path: find() lists the markers in text order, pair()
 * builds the block tree with a stack, and Cutter walks the tree asking HasValue and turns its
 * notes into TextCuts. apply() then carries the cuts out on plain text, while unbalanced() and
 * keys() need just the earlier steps. Positions refer to the uncut text, so whoever applies the
 * cuts must keep one from shifting the next.
 */
#include "merge/core/MarkerBlocks.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace MarkerBlocks {

namespace {

struct Block
{
    Marker opening;
    Marker closing;
    std::vector<Block> inner;
};

struct Pairing
{
    std::vector<Block> blocks;
    QList<Marker> unbalanced;
};

Pairing pair(const QList<Marker> &markers)
{
    Pairing result;
    // The blocks still open, innermost last, each with the blocks it holds.
    std::vector<Block> open;
    // `held` has one list more than `open`: the first collects the top-level blocks, the others
    // the blocks inside each open one. Both are pushed and popped together, so held.back() exists
    // even when nothing is open.
    std::vector<std::vector<Block>> held(1);
    for (const Marker &marker : markers) {
        if (marker.kind != Marker::Kind::End) {
            open.push_back({ marker, {}, {} });
            held.emplace_back();
            continue;
        }
        if (open.empty()) {
            result.unbalanced.append(marker);
            continue;
        }
        Block block = std::move(open.back());
        open.pop_back();
        block.closing = marker;
        block.inner = std::move(held.back());
        held.pop_back();
        held.back().push_back(std::move(block));
    }
    // An opening without its end: the blocks it holds count as if it were
    // not there.
    while (!open.empty()) {
        result.unbalanced.append(open.back().opening);
        open.pop_back();
        std::vector<Block> inner = std::move(held.back());
        held.pop_back();
        held.back().insert(
            held.back().end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    }
    // Stray ends were added as they were met and openings innermost first, so sorting brings them
    // back to text order.
    std::sort(result.unbalanced.begin(), result.unbalanced.end(), [](const Marker &a, const Marker &b) {
        return std::tie(a.paragraph, a.from) < std::tie(b.paragraph, b.from);
    });
    std::sort(held.front().begin(), held.front().end(), [](const Block &a, const Block &b) {
        return std::tie(a.opening.paragraph, a.opening.from) < std::tie(b.opening.paragraph, b.opening.from);
    });
    result.blocks = std::move(held.front());
    return result;
}

struct Stretch
{
    int from;
    int length;
};

// Serves one text: settle() notes what goes, then cuts() is called once, since it adds to the
// noted paragraphs.
class Cutter
{
public:
    explicit Cutter(const HasValue &hasValue)
        : m_hasValue(hasValue)
    {
    }

    // A block is kept when "has a value" and "asks for a value" agree, so one comparison serves
    // both kinds. Inner blocks are visited just when the outer one stays; a dropped block takes
    // its inner markers along, which keeps the stretches of a paragraph from overlapping.
    void settle(const std::vector<Block> &blocks)
    {
        for (const Block &block : blocks) {
            const bool keep = m_hasValue(block.opening.key) == (block.opening.kind == Marker::Kind::If);
            if (keep) {
                cutMarker(block.opening);
                settle(block.inner);
                cutMarker(block.closing);
            } else if (block.opening.paragraph == block.closing.paragraph) {
                // Runs from the start of the opening to the end of the closing marker: an opening
                // at 4 and a closing at 19 of length 8 give length 19 + 8 - 4 = 23.
                m_stretches[block.opening.paragraph].push_back(
                    { block.opening.from, block.closing.from + block.closing.length - block.opening.from });
            } else {
                m_paragraphs.push_back({ block.opening.paragraph, block.closing.paragraph });
            }
        }
    }

    QList<TextCut> cuts(const QStringList &paragraphs, int part)
    {
        // A paragraph left with nothing but blanks goes whole.
        for (auto it = m_stretches.cbegin(); it != m_stretches.cend(); ++it) {
            QString left = paragraphs.at(it.key());
            std::vector<Stretch> stretches = it.value();
            // Removing from the right leaves the positions further left valid. Paragraphs without
            // a stretch are not looked at, so blank lines of the text itself stay.
            std::sort(stretches.begin(), stretches.end(),
                [](const Stretch &a, const Stretch &b) { return a.from > b.from; });
            for (const Stretch &stretch : stretches)
                left.remove(stretch.from, stretch.length);
            if (left.trimmed().isEmpty())
                m_paragraphs.push_back({ it.key(), it.key() });
        }
        // Ranges that share a paragraph become one: 2-4 and 4-6 give 2-6. Left apart, they would
        // cut paragraph 4 twice, and apply() would remove a line too many.
        std::sort(m_paragraphs.begin(), m_paragraphs.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto &range : m_paragraphs) {
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        QList<TextCut> result;
        // A cut of whole paragraphs carries -1 and 0 in place of a position and length.
        for (const auto &range : merged)
            result.append({ part, range.first, range.second, -1, 0 });
        // Stretches inside a paragraph that goes whole are dropped, as there is no text left for
        // them to refer to.
        for (auto it = m_stretches.cbegin(); it != m_stretches.cend(); ++it) {
            const bool inCutParagraph = std::any_of(merged.begin(), merged.end(),
                [&](const auto &range) { return range.first <= it.key() && it.key() <= range.second; });
            if (inCutParagraph)
                continue;
            for (const Stretch &stretch : it.value())
                result.append({ part, it.key(), it.key(), stretch.from, stretch.length });
        }
        return result;
    }

private:
    void cutMarker(const Marker &marker)
    {
        m_stretches[marker.paragraph].push_back({ marker.from, marker.length });
    }

    const HasValue &m_hasValue;
    QMap<int, std::vector<Stretch>> m_stretches;
    std::vector<std::pair<int, int>> m_paragraphs;
};

} // namespace

QList<Marker> find(const QStringList &paragraphs)
{
    // Group 1 is the NON, group 2 the key, group 3 the FINE. NON needs a blank after it, so "//SE
    // NON\\" alone reads as a condition on a key called NON. Unicode properties let a key hold
    // accented letters.
    static const QRegularExpression marker(QStringLiteral(R"(//(?:SE +(NON +)?([\w]+)|(FINE))\\\\)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<Marker> found;
    for (int paragraph = 0; paragraph < paragraphs.size(); ++paragraph) {
        auto matches = marker.globalMatch(paragraphs.at(paragraph));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            Marker::Kind kind = Marker::Kind::End;
            if (match.capturedLength(3) == 0)
                kind = match.capturedLength(1) > 0 ? Marker::Kind::IfNot : Marker::Kind::If;
            found.append({ kind, paragraph, int(match.capturedStart()), int(match.capturedLength()),
                match.captured(2) });
        }
    }
    return found;
}

QList<Marker> unbalanced(const QStringList &paragraphs)
{
    return pair(find(paragraphs)).unbalanced;
}

// Repeated keys are repeated here, and the key of an opening without its end is listed as well.
QStringList keys(const QStringList &paragraphs)
{
    QStringList result;
    for (const Marker &marker : find(paragraphs)) {
        if (marker.kind != Marker::Kind::End)
            result.append(marker.key);
    }
    return result;
}

QList<TextCut> cuts(const QStringList &paragraphs, int part, const HasValue &hasValue)
{
    const Pairing pairing = pair(find(paragraphs));
    if (pairing.blocks.empty())
        return {};
    Cutter cutter(hasValue);
    cutter.settle(pairing.blocks);
    return cutter.cuts(paragraphs, part);
}

QString apply(const QString &text, const HasValue &hasValue)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    QList<TextCut> found = cuts(lines, 0, hasValue);
    if (found.isEmpty())
        return text;
    // From the end backwards, so that what is cut first moves nothing.
    std::sort(found.begin(), found.end(), [](const TextCut &a, const TextCut &b) {
        return std::tie(a.firstParagraph, a.from) > std::tie(b.firstParagraph, b.from);
    });
    for (const TextCut &cut : std::as_const(found)) {
        if (cut.cutsParagraphs())
            lines.remove(cut.firstParagraph, cut.lastParagraph - cut.firstParagraph + 1);
        else
            lines[cut.firstParagraph].remove(cut.from, cut.length);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace MarkerBlocks
