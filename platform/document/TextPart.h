#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One text of a document that is read and changed on its own: the main
// text, a text box (frame or drawing shape with text), or a page header or
// footer of the document's page styles.
struct TextPart
{
    enum class Kind
    {
        Body,
        TextBox,
        Header,
        Footer,
    };

    Kind kind = Kind::Body;
    // Each paragraph's plain text as the search sees it (see ParagraphText):
    // tabs '\t', line breaks '\n', objects U+FFFC.
    QStringList paragraphs;
};

// Something to cut out of one part (an index into the parts listed): the
// characters [from, from + length) of one paragraph, or, with `from`
// negative, the paragraphs first to last whole.
struct TextCut
{
    int part = 0;
    int firstParagraph = 0;
    int lastParagraph = 0;
    int from = -1;
    int length = 0;

    bool cutsParagraphs() const { return from < 0; }
    bool operator==(const TextCut &) const = default;
};
