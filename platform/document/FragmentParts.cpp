/*
 * Groups the paragraphs of a fragment into numbered parts and removes text from them in place.
 * collect() fixes the numbering that cuts refer to: the main text, then shapes in the blocks, then
 * what the displayed page headers and footers hold. The parts are not collected again between
 * cuts, so cut() works from the end backwards. A stretch is replaced by empty text; whole
 * paragraphs are gathered by collectBetween() and taken out together with the lists and sections
 * they leave empty.
 */
#include "platform/document/FragmentParts.h"

#include "platform/document/OdfXml.h"
#include "platform/document/ParagraphText.h"
#include "platform/document/ValueText.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <tuple>

namespace FragmentParts {

namespace {

using Kind = TextPart::Kind;

bool isShape(const pugi::xml_node &node)
{
    return OdfXml::hasPrefix(node, "draw:") || OdfXml::hasPrefix(node, "dr3d:");
}

// The shape paragraphs under `root` as parts of their own: one for each
// text box or shape that holds them directly.
void appendShapeParts(const pugi::xml_node &root, Kind kind, std::vector<Part> &parts)
{
    std::vector<pugi::xml_node> paragraphs;
    OdfXml::collectShapeParagraphs(root, paragraphs);
    // Maps a shape's node address to the index of its part. An index stays right when the vector
    // grows, where a pointer would not; paragraphs of one shape meet in one part even if another
    // shape's come between.
    QHash<const void *, size_t> partOfShape;
    for (const pugi::xml_node &paragraph : paragraphs) {
        pugi::xml_node shape = paragraph.parent();
        while (shape && !isShape(shape))
            shape = shape.parent();
        const auto known = partOfShape.constFind(shape.internal_object());
        if (known != partOfShape.constEnd()) {
            parts[*known].paragraphs.push_back(paragraph);
            continue;
        }
        partOfShape.insert(shape.internal_object(), parts.size());
        parts.push_back({ kind, { paragraph } });
    }
}

void appendPart(const pugi::xml_node &root, Kind kind, std::vector<Part> &parts)
{
    // An area without paragraphs gets no part, unlike the main text in collect(). Shapes in it
    // take the area's kind, so Header or Footer may also stand for a text box there.
    Part part { kind, {} };
    OdfXml::collectParagraphs(root, part.paragraphs);
    if (!part.paragraphs.empty())
        parts.push_back(std::move(part));
    appendShapeParts(root, kind, parts);
}

bool contains(const pugi::xml_node &ancestor, pugi::xml_node node)
{
    for (; node; node = node.parent()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// The paragraphs from `first` to `last` in document order under `root`,
// and the tables wholly between them: what cutting them whole removes.
// Nothing outside the main text of `root` is walked into.
bool collectBetween(const pugi::xml_node &root, const pugi::xml_node &first, const pugi::xml_node &last,
    bool &started, std::vector<pugi::xml_node> &removed)
{
    // `started` is shared by all levels of the recursion: once `first` is met deep in one branch,
    // paragraphs in the branches that follow count too. True means `last` was reached, and ends
    // the walk on all levels.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || OdfXml::isOutsideMainText(child))
            continue;
        if (OdfXml::isParagraph(child)) {
            started = started || child == first;
            if (started)
                removed.push_back(child);
            if (child == last)
                return true;
            continue;
        }
        // A table that holds `last` is walked into instead: only its paragraphs up to `last` go,
        // and the table stays. The same holds for one that holds `first`, as nothing has started
        // when it is reached.
        if (started && OdfXml::is(child, "table:table") && !contains(child, last)) {
            removed.push_back(child);
            continue;
        }
        if (collectBetween(child, first, last, started, removed))
            return true;
    }
    return false;
}

bool isEmptiedContainer(const pugi::xml_node &node)
{
    if (!OdfXml::is(node, "text:list-item") && !OdfXml::is(node, "text:list-header")
        && !OdfXml::is(node, "text:list") && !OdfXml::is(node, "text:section"))
        return false;
    // Text nodes, list headers and soft page breaks do not count as content, so a list goes once
    // its last item is gone.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && !OdfXml::is(child, "text:list-header")
            && !OdfXml::is(child, "text:soft-page-break"))
            return false;
    }
    return true;
}

void removeWithEmptiedContainers(pugi::xml_node node, const pugi::xml_node &root)
{
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    // Climbs as long as the removal leaves an emptied container, and stops below `root`: for the
    // only paragraph of a list's only item, the item and then the list go. A table cell ends the
    // climb, so the check after the loop also sees a cell whose list has just gone.
    while (parent && parent != root && isEmptiedContainer(parent)) {
        const pugi::xml_node emptied = parent;
        parent = parent.parent();
        parent.remove_child(emptied);
    }
    if (parent && OdfXml::is(parent, "table:table-cell")
        && !parent.find_child([](const pugi::xml_node &c) { return c.type() == pugi::node_element; }))
        parent.append_child("text:p");
}

// What a part other than the main text covers: the text box or shape that
// holds its paragraphs, or its page header or footer.
pugi::xml_node partRoot(const Part &part)
{
    pugi::xml_node root = part.paragraphs.front().parent();
    if (part.kind == Kind::TextBox) {
        while (root && !isShape(root))
            root = root.parent();
        return root;
    }
    // A shape anchored in a page header is met before the header on the way up, so a cut in its
    // text stays inside the shape.
    while (root && !OdfXml::hasPrefix(root, "style:header") && !OdfXml::hasPrefix(root, "style:footer")
        && !isShape(root))
        root = root.parent();
    return root;
}

// Whether the element names the page style its page starts on, in its
// automatic style or in the common style that one derives from.
bool namesPageStyle(
    const pugi::xml_node &element, const pugi::xml_node &content, const pugi::xml_node &styles)
{
    const bool table = OdfXml::is(element, "table:table");
    QString name = OdfXml::attribute(element, table ? "table:style-name" : "text:style-name");
    // No value means no style of that name, an empty string a style that names no page style.
    // `name` is captured by reference: once replaced by the parent's name, the same lookup serves
    // the common styles.
    const auto masterOf = [&](const pugi::xml_node &container) -> std::optional<QString> {
        for (pugi::xml_node style : container.children("style:style")) {
            if (OdfXml::attribute(style, "style:name") == name)
                return OdfXml::attribute(style, "style:master-page-name");
        }
        return std::nullopt;
    };
    if (const std::optional<QString> master = masterOf(content.child("office:automatic-styles"))) {
        if (!master->isEmpty())
            return true;
        for (pugi::xml_node style : content.child("office:automatic-styles").children("style:style")) {
            if (OdfXml::attribute(style, "style:name") == name) {
                name = OdfXml::attribute(style, "style:parent-style-name");
                break;
            }
        }
    }
    const std::optional<QString> common = masterOf(styles.child("office:styles"));
    return common && !common->isEmpty();
}

} // namespace

std::vector<Part> collect(const pugi::xml_node &blocks, const pugi::xml_node &styles)
{
    std::vector<Part> parts;
    Part body { Kind::Body, {} };
    for (pugi::xml_node block = blocks.first_child(); block; block = block.next_sibling()) {
        if (block.type() == pugi::node_element)
            OdfXml::collectParagraphs(block, body.paragraphs);
    }
    // Added even when empty, so that part 0 is the main text in every fragment.
    parts.push_back(std::move(body));
    appendShapeParts(blocks, Kind::TextBox, parts);
    if (!styles)
        return parts;
    for (pugi::xml_node page : styles.child("office:master-styles").children("style:master-page")) {
        for (pugi::xml_node area = page.first_child(); area; area = area.next_sibling()) {
            const bool header = OdfXml::hasPrefix(area, "style:header");
            const bool footer = OdfXml::hasPrefix(area, "style:footer");
            if ((!header && !footer) || OdfXml::attribute(area, "style:display") == QLatin1String("false"))
                continue;
            appendPart(area, header ? Kind::Header : Kind::Footer, parts);
        }
    }
    return parts;
}

void cut(std::vector<Part> &parts, std::vector<TextCut> cuts, const pugi::xml_node &blocksRoot,
    const pugi::xml_node &content, const pugi::xml_node &styles)
{
    // From the end backwards: what is cut first never moves what is cut next.
    std::sort(cuts.begin(), cuts.end(), [](const TextCut &a, const TextCut &b) {
        return std::tie(a.part, a.firstParagraph, a.from) > std::tie(b.part, b.firstParagraph, b.from);
    });
    // Where the last accepted cut began. Since cuts run backwards, the next one in the same part
    // must end before it: after a cut of paragraphs 3 to 5, one of 1 to 2 is made and one of 1 to
    // 3 is passed over.
    int previousPart = -1;
    int previousStart = 0;
    int previousFrom = 0;
    for (const TextCut &cut : cuts) {
        if (cut.part < 0 || cut.part >= int(parts.size()))
            continue;
        Part &part = parts[cut.part];
        const int count = int(part.paragraphs.size());
        if (cut.firstParagraph < 0 || cut.lastParagraph < cut.firstParagraph || cut.lastParagraph >= count)
            continue;
        // Overlapping the cut made before it (which lies after it).
        if (cut.part == previousPart
            && (cut.lastParagraph > previousStart
                || (cut.lastParagraph == previousStart && (cut.cutsParagraphs() || previousFrom < 0))))
            continue;
        previousPart = cut.part;
        previousStart = cut.firstParagraph;
        previousFrom = cut.from;

        if (!cut.cutsParagraphs()) {
            const pugi::xml_node paragraph = part.paragraphs[cut.firstParagraph];
            ParagraphText text(paragraph);
            // Measured on the text as it is now, after earlier cuts: from 8 with length 3 in a
            // text of 10 reaches 11 and is passed over.
            if (cut.from + cut.length > text.text().size() || cut.length <= 0)
                continue;
            text.replace(cut.from, cut.length, ValueText(QString()));
            continue;
        }
        const pugi::xml_node first = part.paragraphs[cut.firstParagraph];
        const pugi::xml_node last = part.paragraphs[cut.lastParagraph];
        std::vector<pugi::xml_node> removed;
        bool started = false;
        if (part.kind == Kind::Body) {
            collectBetween(blocksRoot, first, last, started, removed);
            // The paragraph that starts the text keeps the page style it names.
            const pugi::xml_node start = OdfXml::firstParagraphOrTable(blocksRoot);
            if (!removed.empty() && removed.front() == start && OdfXml::isParagraph(start)
                && namesPageStyle(start, content, styles)) {
                // Taken off the list of nodes to remove and emptied in place, so that its style
                // name, and with it the page style, stays in the copy.
                removed.erase(removed.begin());
                ParagraphText text(start);
                if (!text.text().isEmpty())
                    text.replace(0, int(text.text().size()), ValueText(QString()));
            }
            for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                removeWithEmptiedContainers(*it, blocksRoot);
        } else {
            // Here the walk and the climb end at the box, header or footer, so an emptied part
            // leaves its frame in place.
            const pugi::xml_node root = partRoot(part);
            collectBetween(root, first, last, started, removed);
            for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                removeWithEmptiedContainers(*it, root);
        }
    }
}

} // namespace FragmentParts
