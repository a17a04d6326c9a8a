/*
 * Loads, writes and sorts through the XML of ODF documents as pugixml trees. parse refuses trees
 * nested too deeply, and the recursive walks further down rely on that limit. Those walks choose
 * their way by the name tests: collectParagraphs keeps to the main text and stops at shapes, while
 * collectShapeParagraphs gathers what lies inside them. Names are compared as written, prefix
 * included, so a document that binds other prefixes to the ODF namespaces would not be recognised.
 */
#include "platform/document/OdfXml.h"

#include "platform/document/DocumentError.h"

#include <QDir>
#include <cstring>

namespace OdfXml {

namespace {

// pugixml escapes a carriage return in an attribute but writes one in text
// as it is, which a reader takes for a line end (XML reads every CR as one):
// the text keeps its character escaped, as the office writes it.
struct ByteArrayWriter : pugi::xml_writer
{
    QByteArray *target;
    // pugixml may hand over its output in several pieces, so each call appends to the target.
    // Searching byte by byte is enough: in UTF-8 a carriage return is never part of a longer
    // character, and a single byte cannot be split between two pieces. "a\rb" comes out as
    // "a&#x0d;b".
    void write(const void *data, size_t size) override
    {
        const char *bytes = static_cast<const char *>(data);
        const char *end = bytes + size;
        for (const char *cr;
             (cr = static_cast<const char *>(std::memchr(bytes, '\r', size_t(end - bytes))));) {
            target->append(bytes, qsizetype(cr - bytes));
            target->append("&#x0d;");
            bytes = cr + 1;
        }
        target->append(bytes, qsizetype(end - bytes));
    }
};

// Deeper than any real document goes (lists in lists, tables in sections):
// everything that walks the tree may recurse this deep.
constexpr int MaxDepth = 1000;

// Walks without recursion, since the tree it measures may be too deep to recurse into. The root's
// children are at depth 0 and text counts as a level: in <a><b>x</b></a> under a document, b is at
// 1 and x at 2, so a limit of 1 is exceeded.
bool deeperThan(const pugi::xml_node &root, int limit)
{
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > limit)
                return true;
            continue;
        }
        // Climbs from a last child until an ancestor has a next sibling, taking back one level for
        // each step; reaching the root ends the walk.
        while (node && !node.next_sibling() && node != root) {
            node = node.parent();
            --depth;
        }
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return false;
}

bool endsWith(const char *text, const char *suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    // The length is compared first, or a text shorter than the suffix would be read from before
    // its start.
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

} // namespace

void parse(pugi::xml_document &document, const QByteArray &bytes, const QString &documentPath,
    const QString &entryName)
{
    // Whitespace-only text between spans is real text in a paragraph.
    const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
    // load_buffer replaces what the document held and copies the bytes, which need not outlive the
    // call. They are read as UTF-8 whatever the declaration says.
    const pugi::xml_parse_result result
        = document.load_buffer(bytes.constData(), size_t(bytes.size()), flags, pugi::encoding_utf8);
    if (!result)
        throw DocumentError(QStringLiteral("Il documento \"%1\" è danneggiato: \"%2\" non è un XML valido "
                                           "(errore alla posizione %3).")
                                .arg(QDir::toNativeSeparators(documentPath), entryName)
                                .arg(qlonglong(result.offset)));
    // Comes before the tree is handed to code that recurses. After this error, as after the one
    // above, the document is not emptied: a caller that catches it must not use the tree.
    if (deeperThan(document, MaxDepth))
        throw DocumentError(
            QStringLiteral("Il documento \"%1\" è troppo complesso: in \"%2\" gli elementi sono "
                           "annidati per più di %3 livelli.")
                .arg(QDir::toNativeSeparators(documentPath), entryName)
                .arg(MaxDepth));
    // The declaration is written anew on saving.
    if (document.first_child().type() == pugi::node_declaration)
        document.remove_child(document.first_child());
}

QByteArray serialize(const pugi::xml_node &node)
{
    QByteArray bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    ByteArrayWriter writer;
    writer.target = &bytes;
    // Raw format adds no indentation or line breaks, which would be read back as text, since parse
    // keeps whitespace.
    node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return bytes;
}

// For a fragment: without the XML declaration, and without the namespace declarations that stand
// on the node's ancestors.
QByteArray serializeNode(const pugi::xml_node &node)
{
    QByteArray bytes;
    ByteArrayWriter writer;
    writer.target = &bytes;
    node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return bytes;
}

void setAttribute(pugi::xml_node node, const char *name, const QString &value)
{
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(value.toUtf8().constData());
}

// A null node and a text node have an empty name, so they match no element name and need no check
// by the caller.
bool is(const pugi::xml_node &node, const char *name)
{
    return std::strcmp(node.name(), name) == 0;
}

// Give the prefix with its colon or as a whole start of names: "text:p" would also match
// "text:page-number".
bool hasPrefix(const pugi::xml_node &node, const char *prefix)
{
    return std::strncmp(node.name(), prefix, std::strlen(prefix)) == 0;
}

bool isParagraph(const pugi::xml_node &node)
{
    return is(node, "text:p") || is(node, "text:h");
}

bool isPreamble(const pugi::xml_node &node)
{
    static const char *const names[] = {
        "text:variable-decls",
        "text:sequence-decls",
        "text:user-field-decls",
        "text:dde-connection-decls",
        "text:alphabetical-index-auto-mark-file",
        "table:calculation-settings",
        "table:content-validations",
        "table:label-ranges",
        "office:forms",
        "text:tracked-changes",
    };
    for (const char *name : names) {
        if (is(node, name))
            return true;
    }
    return false;
}

bool isOutsideMainText(const pugi::xml_node &node)
{
    // The "-source" ending takes in the likes of text:table-of-content-source, the settings of an
    // index. The index element itself does not match, so the text in its body is still found.
    return hasPrefix(node, "draw:") || hasPrefix(node, "dr3d:") || is(node, "office:annotation")
        || is(node, "text:note") || is(node, "text:tracked-changes") || is(node, "office:forms")
        || endsWith(node.name(), "-source");
}

// Compares whole attribute names. style:name is not among them: it names the style being defined
// and does not refer to one.
bool isStyleReference(const char *attributeName)
{
    static const char *const names[] = {
        "text:style-name",
        "table:style-name",
        "draw:style-name",
        "draw:text-style-name",
        "presentation:style-name",
        "text:visited-style-name",
        "style:list-style-name",
        "style:data-style-name",
        "style:parent-style-name",
        "style:next-style-name",
        "style:page-layout-name",
        "table:default-cell-style-name",
        "text:citation-style-name",
        "text:citation-body-style-name",
        "text:default-style-name",
        "style:apply-style-name",
        "style:percentage-data-style-name",
    };
    for (const char *name : names) {
        if (std::strcmp(attributeName, name) == 0)
            return true;
    }
    return false;
}

// Appends in document order without clearing the vector. A paragraph is taken whole and not
// entered, so those in a frame or note anchored in it are left out. The start node is tested too:
// a draw:frame given directly yields nothing.
void collectParagraphs(const pugi::xml_node &node, std::vector<pugi::xml_node> &paragraphs)
{
    if (isParagraph(node)) {
        paragraphs.push_back(node);
        return;
    }
    if (isOutsideMainText(node))
        return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            collectParagraphs(child, paragraphs);
    }
}

namespace {

bool isShape(const pugi::xml_node &node)
{
    return hasPrefix(node, "draw:") || hasPrefix(node, "dr3d:");
}

void collectShapeParagraphsIn(
    const pugi::xml_node &node, bool inShape, std::vector<pugi::xml_node> &paragraphs)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // Tested before isOutsideMainText, which also holds for shapes and would skip them. From
        // here down inShape stays true.
        if (isShape(child)) {
            collectShapeParagraphsIn(child, true, paragraphs);
            continue;
        }
        if (isOutsideMainText(child))
            continue;
        if (inShape && isParagraph(child))
            paragraphs.push_back(child);
        // Paragraphs are entered whether taken or not, because shapes are anchored in them. For a
        // text:p with a frame whose text box holds another text:p, just the inner one is added.
        collectShapeParagraphsIn(child, inShape, paragraphs);
    }
}

} // namespace

void collectShapeParagraphs(const pugi::xml_node &node, std::vector<pugi::xml_node> &paragraphs)
{
    // The node itself is never added, and its ancestors are not looked at: a paragraph passed from
    // inside a shape counts as outside one.
    if (node.type() == pugi::node_element)
        collectShapeParagraphsIn(node, isShape(node), paragraphs);
}

// Searches depth first, beginning with the block itself. A table is returned as a whole, not the
// first paragraph in its cells; the result is null when there is neither.
pugi::xml_node firstParagraphOrTable(const pugi::xml_node &block)
{
    if (isParagraph(block) || is(block, "table:table"))
        return block;
    if (isOutsideMainText(block) || block.type() != pugi::node_element)
        return {};
    for (pugi::xml_node child = block.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // A null result, as from an empty list, lets the search go on to the next sibling.
        if (pugi::xml_node found = firstParagraphOrTable(child))
            return found;
    }
    return {};
}

} // namespace OdfXml
