#pragma once

#include "platform/document/AttachedText.h"
#include "platform/document/DocumentStyles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <vector>

class LetterHeaderChain;
class PageLayout;

// The page headers and footers of one letter, searched with its first
// block: those of the page style its first page starts on and of the page
// styles that follow it (a first page's style names the next one). Every
// letter shares them; one that changes them changes a copy of its own,
// which LetterHeaderChain settles: shown through variables in the shared
// page styles, or as the letter's own copies of those page styles, which
// its first paragraph starts on.
class LetterPageStyle final : public AttachedText
{
public:
    // A paragraph or table inside a letter that starts a page on a page
    // style of its own.
    struct PageStyleSwitch
    {
        pugi::xml_node element;
        QString pageStyle;
    };

    // The page styles a letter uses that starts on the first of
    // `pageStyles` and switches to the others, in order: each with the
    // page styles that follow it (a page style names the next one). Empty
    // when none of them has a header or footer with text to search.
    static QStringList pageStylesFrom(const QStringList &pageStyles, const pugi::xml_node &styles);
    // Whether any of the page styles gives left pages a header or footer
    // of their own, or lays them out apart (left, right or mirrored).
    static bool hasLeftPages(const QStringList &pageStyles, const pugi::xml_node &styles);
    // The paragraphs of the headers and footers of the page styles, in order.
    static std::vector<pugi::xml_node> headerParagraphs(
        const QStringList &pageStyles, const pugi::xml_node &styles);

    // Whether the page style shows a header or footer of its own on its
    // first page.
    static bool hasFirstPageHeader(const QString &pageStyle, const pugi::xml_node &styles);
    // Adds copies of the page styles (`styles` is the document element of
    // styles.xml) that follow each other as they do; each copy's name is
    // the original's with `suffix`, kept free of `pageStyleNames`, the
    // document's page style names (filled again when out of date).
    static std::vector<pugi::xml_node> copyPageStyles(pugi::xml_node styles, const QStringList &pageStyles,
        const QString &suffix, QSet<QString> &pageStyleNames);

    // `letter` numbers the copies' names; `firstElement` is the letter's
    // first paragraph or table; the chain (which holds the letter) outlives
    // every use of it.
    LetterPageStyle(DocumentStyles &styles, PageLayout &layout, QSet<QString> &pageStyleNames,
        pugi::xml_node firstElement, LetterHeaderChain &chain, int letter);

    std::vector<pugi::xml_node> paragraphs() const override;
    pugi::xml_node writable(int index) override;

    // Where the letter switches page style after its start; they follow
    // the letter's own copies. They move, as the first element does, when
    // the letter's blocks leave the document (see FinishedBlocks).
    void setPageStyleSwitches(std::vector<PageStyleSwitch> switches) { m_switches = std::move(switches); }
    const std::vector<PageStyleSwitch> &pageStyleSwitches() const { return m_switches; }
    void movePageStyleSwitch(size_t index, pugi::xml_node element) { m_switches.at(index).element = element; }

    // The letter's first paragraph or table; it moves when the letter's
    // blocks leave the document before it is saved (see FinishedBlocks).
    const pugi::xml_node &firstElement() const { return m_firstElement; }
    void setFirstElement(pugi::xml_node element) { m_firstElement = element; }

    // For LetterHeaderChain: the letter's own copy of the paragraphs, empty
    // while it changed nothing.
    const std::vector<pugi::xml_node> &changedParagraphs() const { return m_changed; }
    bool hasOwnPageStyles() const { return m_own; }
    // Gives the letter its own copies of the page styles, with its changes.
    void makeOwnCopies();
    // Sets the variable at the letter's start (created at the first call).
    void setValue(const QString &variable, const QString &value);
    // Numbers the letter's pages from 1 at its start.
    void restartPageNumbers();

private:
    DocumentStyles &m_styles;
    PageLayout &m_layout;
    QSet<QString> &m_pageStyleNames;
    pugi::xml_node m_firstElement;
    LetterHeaderChain &m_chain;
    int m_letter;
    bool m_own = false;
    bool m_restartsPageNumbers = false;
    std::vector<PageStyleSwitch> m_switches;
    std::vector<pugi::xml_node> m_ownParagraphs;
    pugi::xml_document m_changedDocument;
    std::vector<pugi::xml_node> m_changed;
    QHash<QString, pugi::xml_node> m_values;
};
