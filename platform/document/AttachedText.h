#pragma once

#include <pugixml.hpp>
#include <vector>

// Paragraphs outside the main text that are searched and replaced together
// with one of its blocks, after the block's own text: a letter's page
// headers and footers. They may be shared with other blocks until the
// first change, which then gets copies of its own.
class AttachedText
{
public:
    virtual ~AttachedText() = default;

    // The paragraphs as they are now, in order.
    virtual std::vector<pugi::xml_node> paragraphs() const = 0;
    // The paragraph to change in place of paragraph `index` of
    // paragraphs(): the first call may copy them all for this block alone.
    virtual pugi::xml_node writable(int index) = 0;
};
