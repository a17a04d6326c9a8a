#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>
#include <vector>

// Small helpers over pugixml for ODF: parsing with the whitespace that
// matters in text kept, raw serialisation, and what the element names mean.
namespace OdfXml {

// Throws DocumentError naming the document and the damaged entry.
void parse(pugi::xml_document &document, const QByteArray &bytes, const QString &documentPath,
    const QString &entryName);
// With an XML declaration and no added whitespace: whitespace inside text
// paragraphs is content.
QByteArray serialize(const pugi::xml_node &node);
// The node alone, for comparing definitions.
QByteArray serializeNode(const pugi::xml_node &node);

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
inline QString attribute(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}
void setAttribute(pugi::xml_node node, const char *name, const QString &value);

bool is(const pugi::xml_node &node, const char *name);
bool hasPrefix(const pugi::xml_node &node, const char *prefix);

// text:p and text:h.
bool isParagraph(const pugi::xml_node &node);
// Declarations and settings at the start of office:text that are not part
// of the flow of text (variable and sequence declarations, forms...).
bool isPreamble(const pugi::xml_node &node);
// Content that the main text does not include: frames, text boxes,
// drawings, notes, comments, tracked changes, index templates.
bool isOutsideMainText(const pugi::xml_node &node);

// Attributes whose value is the name of a style.
bool isStyleReference(const char *attributeName);

// The paragraphs of the main text inside the node, in order (the node
// itself when it is one); nothing inside content outside the main text.
void collectParagraphs(const pugi::xml_node &node, std::vector<pugi::xml_node> &paragraphs);

// The paragraphs inside frames, text boxes and drawing shapes under the
// node (the node itself may be one), in order, nested ones too; nothing
// inside notes or comments.
void collectShapeParagraphs(const pugi::xml_node &node, std::vector<pugi::xml_node> &paragraphs);

// The first text:p, text:h or table:table where the block's layout starts.
pugi::xml_node firstParagraphOrTable(const pugi::xml_node &block);

// Calls `visit` for `root` (when an element) and every element below it, in
// document order. Recursive: parse() refuses nesting deeper than a
// thousand levels.
template <typename Visit> void forEachElement(const pugi::xml_node &root, Visit visit)
{
    if (root.type() != pugi::node_element)
        return;
    visit(root);
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        forEachElement(child, visit);
}

} // namespace OdfXml
