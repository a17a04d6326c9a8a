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

    struct Edit
    {
        int from;
        int length;
        ValueText value;
    };
    // Makes the edits as replace() would one after the other from left to
    // right, in one pass: time linear in the paragraph's length. The edits
    // are sorted and do not overlap; an edit that removes text without
    // putting anything in its place is followed by no edit that starts at
    // the blank after it. The object is stale afterwards.
    void replace(const std::vector<Edit> &edits);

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

    // A place in a text node: the node and an offset in its value.
    struct Spot
    {
        pugi::xml_node node;
        int offset = 0;
    };

    ParagraphText(pugi::xml_node paragraph, bool withPieces);
    void walk(const pugi::xml_node &parent);
    void appendCharacterData(const pugi::xml_node &node);
    void appendElement(Piece::Kind kind, const pugi::xml_node &node, int count, char16_t character);
    int pieceAt(int position) const;

    class NodeTexts;

    // The steps of replace(). True when a text:s was split where an edit
    // starts (the pieces are stale then).
    bool splitSpaces(const std::vector<Edit> &edits);
    Spot insertionPoint(int piece, int position) const;
    // The blank after a removal that would collapse into the one before it.
    Spot blankLeftAlone(const Edit &edit, bool afterCollapsingPlace) const;
    void removeText(int first, int from, int end, NodeTexts &texts);
    static void insertValue(const Spot &at, const ValueText &value, NodeTexts &texts);
    static void writeBlankAsSpace(const Spot &blank, NodeTexts &texts);
    // True when the node itself is an emptied span or link.
    static bool removeEmptied(pugi::xml_node node);

    pugi::xml_node m_paragraph;
    bool m_withPieces;
    QString m_text;
    std::vector<Piece> m_pieces;
    bool m_afterBlank = true;
};
