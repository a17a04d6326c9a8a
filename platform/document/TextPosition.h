#pragma once

#include <compare>

// A place in the main text of a document: a top-level block (paragraph,
// heading, list, table, section... as they follow each other in the body)
// and a character offset inside that block's text. A block's text is its
// paragraphs' texts (table cells and nested lists included, in order)
// joined by one separator character each.
//
// Because copies of a prototype are distinct blocks, a position stays valid
// while text is replaced in other blocks; (block, 0) also stays valid while
// text is replaced in the blocks before it.
struct TextPosition
{
    int block = 0;
    int offset = 0;

    auto operator<=>(const TextPosition &) const = default;
};
