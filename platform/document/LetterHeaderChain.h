#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <vector>

class DocumentStyles;
class LetterPageStyle;

// The page headers and footers of the letters that start on the same page
// styles (a first page's style and those that follow it). Each letter that
// changes them does so in a copy of its own, for searching and replacing;
// settle() then has the shared page styles show every letter's values:
// where a letter put one value in place of one stretch of a paragraph (a
// marker filled), that stretch becomes a text variable the letter's first
// paragraph sets, so all letters keep sharing one set of page styles (a
// thousand copies of a page style slow the office down). A change a
// variable cannot show (a value with tabs, line breaks or runs of blanks,
// changes in two places of one paragraph), or any change when the document
// is to become a Word document (Word shows one value in a page header,
// whatever page it is on), gives that letter its own copies of the page
// styles instead.
class LetterHeaderChain
{
public:
    explicit LetterHeaderChain(QStringList pageStyles);

    const QStringList &pageStyles() const { return m_pageStyles; }
    void addLetter(std::shared_ptr<LetterPageStyle> letter);

    // The headers' and footers' paragraphs as the prototype had them, kept
    // from the first change on (`styles` is the document element of
    // styles.xml, still unchanged then).
    const std::vector<pugi::xml_node> &original(const pugi::xml_node &styles);
    // Null before the first change.
    const std::vector<pugi::xml_node> *originalIfKept() const
    {
        return m_original.empty() && !m_kept ? nullptr : &m_original;
    }

    // Shows every letter's changes (see above); `ownCopies` gives every
    // letter that changed something its own page styles. `body` is
    // office:text, which declares the variables; `variableNumber` numbers
    // their names across the document. True when any letter's text
    // changed (its first paragraph, or the page style it starts on).
    bool settle(DocumentStyles &styles, pugi::xml_node body, int &variableNumber, bool ownCopies);

private:
    struct Slot
    {
        int from = -1; // in the original paragraph's text; -1: none
        int length = 0;
        QString original;
        QString variable;
        bool failed = false;
        bool shown = false; // the shared paragraph shows the variable
    };

    void defineSlots();
    void showVariables(DocumentStyles &styles);
    // Has the shared variables' fields hold `values` as their text.
    void showCachedValues(DocumentStyles &styles, const QHash<QString, QString> &values);
    // The value of each variable for the letter; false when its changes
    // are not values in the slots.
    bool valuesOf(const LetterPageStyle &letter, QHash<QString, QString> &values) const;

    QStringList m_pageStyles;
    std::vector<std::shared_ptr<LetterPageStyle>> m_letters;
    pugi::xml_document m_originalDocument;
    std::vector<pugi::xml_node> m_original;
    std::vector<QString> m_originalTexts;
    bool m_kept = false;
    std::vector<Slot> m_slots;
};
