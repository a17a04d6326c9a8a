#pragma once

#include "platform/document/TextPosition.h"

// A stretch of the main text, from start (included) to end (excluded).
// Ranges that cover whole blocks end at (first block after them, 0), so
// they survive replacements inside their own blocks.
class TextRange
{
public:
    TextRange() = default;
    TextRange(TextPosition start, TextPosition end)
        : m_start(start)
        , m_end(end < start ? start : end)
    {
    }
    explicit TextRange(TextPosition at)
        : m_start(at)
        , m_end(at)
    {
    }

    TextPosition start() const { return m_start; }
    TextPosition end() const { return m_end; }
    bool isCollapsed() const { return m_start == m_end; }
    bool contains(const TextPosition &position) const { return m_start <= position && position <= m_end; }

    // The empty range at the end of this one ("Collapse" to the end).
    TextRange collapsedToEnd() const { return TextRange(m_end); }

    bool operator==(const TextRange &) const = default;

private:
    TextPosition m_start;
    TextPosition m_end;
};
