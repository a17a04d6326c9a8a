/*
 * Reads a fragment as texts and makes copies of it with stretches cut out. parts() and without()
 * both number the parts through FragmentParts::collect over the same blocks and styles, so a cut's
 * part index means the same in both. without() works on a copy of the blocks while the source
 * snapshot stays shared, unless a cut reaches a page header or footer, which lives in the styles:
 * then the copy gets a snapshot with its own styles and identity.
 */
#include "platform/document/Fragment.h"

#include "platform/document/DocumentStyles.h"
#include "platform/document/FragmentData.h"
#include "platform/document/FragmentParts.h"
#include "platform/document/ParagraphText.h"

#include <algorithm>
#include <tuple>

namespace {

// The source's styles, read from its package when still unread.
std::shared_ptr<const pugi::xml_document> stylesOf(const SourceSnapshot &source)
{
    // Null when the source has neither styles nor a package; collect() then finds no page headers
    // or footers.
    if (source.styles || !source.package)
        return source.styles;
    return DocumentStyles::read(source.package, source.path);
}

pugi::xml_node rootOf(const std::shared_ptr<const pugi::xml_document> &document)
{
    return document ? document->document_element() : pugi::xml_node();
}

int elementCount(const pugi::xml_node &root)
{
    int count = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        count += child.type() == pugi::node_element ? 1 : 0;
    return count;
}

} // namespace

Fragment::Fragment() = default;

Fragment::Fragment(std::shared_ptr<const FragmentData> data)
    : m_data(std::move(data))
{
}

bool Fragment::isEmpty() const
{
    return blockCount() == 0;
}

int Fragment::blockCount() const
{
    return m_data ? m_data->blockCount : 0;
}

QList<TextPart> Fragment::parts() const
{
    if (!m_data)
        return { TextPart() };
    // Held until the loop ends: the collected nodes are bare handles into this document.
    const std::shared_ptr<const pugi::xml_document> styles = stylesOf(*m_data->source);
    QList<TextPart> parts;
    for (const FragmentParts::Part &part :
        FragmentParts::collect(m_data->blocks.document_element(), rootOf(styles))) {
        TextPart text { part.kind, {} };
        for (const pugi::xml_node &paragraph : part.paragraphs)
            text.paragraphs.append(ParagraphText::plainText(paragraph));
        parts.append(text);
    }
    return parts;
}

Fragment Fragment::without(const QList<TextCut> &cuts) const
{
    if (!m_data || cuts.isEmpty())
        return *this;
    const SourceSnapshot &source = *m_data->source;
    auto data = std::make_shared<FragmentData>();
    // A deep copy, since other Fragments may share the blocks of this one.
    data->blocks.reset(m_data->blocks);
    data->pageStart = m_data->pageStart;
    const pugi::xml_node blocks = data->blocks.document_element();

    std::shared_ptr<const pugi::xml_document> styles = stylesOf(source);
    std::vector<FragmentParts::Part> parts = FragmentParts::collect(blocks, rootOf(styles));
    // Cuts in page headers or footers: the copy gets styles of its own.
    QList<TextCut> styleCuts;
    for (const TextCut &cut : cuts) {
        if (cut.part >= 0 && cut.part < int(parts.size()) && parts[cut.part].kind != TextPart::Kind::Body
            && parts[cut.part].kind != TextPart::Kind::TextBox)
            styleCuts.append(cut);
    }
    std::shared_ptr<pugi::xml_document> ownStyles;
    if (!styleCuts.isEmpty()) {
        ownStyles = std::make_shared<pugi::xml_document>();
        // Styles cannot be null here: without them collect() yields no header or footer part for a
        // cut to name.
        ownStyles->reset(*styles);
        styles = ownStyles;
        // The first parts point into the shared styles, which must stay as they are. The copy has
        // the same structure, so part and paragraph numbers still fit.
        parts = FragmentParts::collect(blocks, rootOf(styles));
    }
    FragmentParts::cut(parts, std::vector<TextCut>(cuts.begin(), cuts.end()), blocks,
        source.content.document_element(), rootOf(styles));
    data->blockCount = elementCount(blocks);

    if (!ownStyles) {
        data->source = m_data->source;
        return Fragment(data);
    }
    auto snapshot = std::make_shared<SourceSnapshot>();
    // Sorted so that the same cuts given in another order yield the same identity. A cut of 4
    // characters from 3 in paragraph 0 of part 2 adds ":2,0,0,3,4".
    std::sort(styleCuts.begin(), styleCuts.end(), [](const TextCut &a, const TextCut &b) {
        return std::tie(a.part, a.firstParagraph, a.from) < std::tie(b.part, b.firstParagraph, b.from);
    });
    QByteArray identity = source.identity + "#cut";
    for (const TextCut &cut : std::as_const(styleCuts))
        identity += ':' + QByteArray::number(cut.part) + ',' + QByteArray::number(cut.firstParagraph) + ','
            + QByteArray::number(cut.lastParagraph) + ',' + QByteArray::number(cut.from) + ','
            + QByteArray::number(cut.length);
    snapshot->identity = identity;
    snapshot->content.reset(source.content);
    snapshot->styles = ownStyles;
    snapshot->package = source.package;
    snapshot->path = source.path;
    snapshot->settings = source.settings;
    snapshot->pageCount = source.pageCount;
    snapshot->resources = source.resources;
    data->source = snapshot;
    return Fragment(data);
}
