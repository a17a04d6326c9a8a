#pragma once

#include "platform/document/TextPart.h"

#include <pugixml.hpp>
#include <vector>

// The parts of a copied fragment (see TextPart) as nodes: its main text,
// the text boxes and shapes anchored in it, in order, and the page headers
// and footers of the page styles in `styles` (the source's styles.xml
// root; null for none).
namespace FragmentParts {

struct Part
{
    TextPart::Kind kind;
    std::vector<pugi::xml_node> paragraphs;
};

std::vector<Part> collect(const pugi::xml_node &blocks, const pugi::xml_node &styles);

// Makes the cuts, in any order; cuts that overlap or lie outside their
// part are not made. Paragraphs cut whole go with the frames anchored in
// them; lists, list items and sections left empty go too, a table cell
// left empty keeps an empty paragraph. The paragraph that starts the main
// text keeps its place, emptied, when it names the page style the text
// starts on (the style would go with it). `blocks` is what collect() read the main text
// from, `content` the source's content.xml root (its automatic styles),
// `styles` its styles.xml root, or null.
void cut(std::vector<Part> &parts, std::vector<TextCut> cuts, const pugi::xml_node &blocks,
    const pugi::xml_node &content, const pugi::xml_node &styles);

} // namespace FragmentParts
