#pragma once

#include <QString>
#include <pugixml.hpp>
#include <vector>

// A value to insert into a paragraph, as ODF text: literal characters, and
// elements for what plain character data cannot hold (tabs, line breaks,
// blanks that would otherwise collapse). Other control characters and
// characters XML cannot carry are dropped.
class ValueText
{
public:
    struct Part
    {
        enum class Kind
        {
            Text,
            Spaces,
            Tab,
            LineBreak
        };
        Kind kind;
        QString text; // Text only
        int count = 1; // Spaces only
    };

    explicit ValueText(const QString &value);

    const std::vector<Part> &parts() const { return m_parts; }
    // True when the value needs no element: it fits into a text node.
    bool isPlain() const;
    // Characters the value takes in the paragraph's text.
    int length() const { return m_length; }
    // Appends the part as a node of the parent, after `after` (or at the
    // end when `after` is null); returns the new node.
    static pugi::xml_node insert(pugi::xml_node parent, pugi::xml_node after, const Part &part);

private:
    void appendText(const QString &text);
    void appendElement(Part::Kind kind, int count);

    std::vector<Part> m_parts;
    int m_length = 0;
};
