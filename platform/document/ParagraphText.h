#pragma once

#include "platform/document/ValueText.h"

#include <QString>
#include <pugixml.hpp>
#include <vector>

// The text of one paragraph as the reader sees it, mapped back to the
// nodes that hold it: character data (with XML blanks collapsed the way
// ODF lays them out), text:s, text:tab, text:line-break, and spans, links
// and marks walked through. Notes, comments, frames and fields count as one
// object character each and are never looked into.
class ParagraphText
{
public:
    static constexpr char16_t ObjectCharacter = 0xFFFC;

    explicit ParagraphText(pugi::xml_node paragraph);

    // Just the text, without the mapping.
    static QString plainText(pugi::xml_node paragraph);

    const QString &text() const { return m_text; }

    // Replaces the characters [from, from + length) by the value. The value
    // goes where the first replaced character was, so it takes that
    // character's formatting; spans emptied by the removal are removed.
    // The object is stale afterwards.
    void replace(int from, int length, const ValueText &value);

private:
    struct Piece
    {
        enum class Kind
        {
            Text,
            Spaces,
            Tab,
            LineBreak,
            Object
        };
        Kind kind;
        pugi::xml_node node;
        int start;
        int length;
        QString nodeText; // Text: the node's whole value
        std::vector<int> offsets; // Text: offset in nodeText of each character
    };

    ParagraphText(pugi::xml_node paragraph, bool withPieces);
    void walk(const pugi::xml_node &parent);
    void appendCharacterData(const pugi::xml_node &node);
    void appendElement(Piece::Kind kind, const pugi::xml_node &node, int count, char16_t character);
    int pieceAt(int position) const;
    // True when the node itself is an emptied span or link.
    static bool removeEmptied(pugi::xml_node node);

    pugi::xml_node m_paragraph;
    bool m_withPieces;
    QString m_text;
    std::vector<Piece> m_pieces;
    bool m_afterBlank = true;
};
