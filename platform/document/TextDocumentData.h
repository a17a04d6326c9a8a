#pragma once

#include "platform/document/AutomaticStyles.h"
#include "platform/document/BlockIndex.h"
#include "platform/document/DocumentResources.h"
#include "platform/document/DocumentStyles.h"
#include "platform/document/FinishedBlocks.h"
#include "platform/document/FragmentData.h"
#include "platform/document/LetterHeaderChain.h"
#include "platform/document/LetterPageStyle.h"
#include "platform/document/PackageEntry.h"
#include "platform/document/PageLayout.h"
#include "platform/document/SourceImport.h"
#include "platform/document/SourceSnapshot.h"
#include "platform/document/TextRange.h"
#include "platform/document/UniqueNames.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <pugixml.hpp>

// The state of a TextDocument: the parsed package, the index of the main
// text's blocks, and the units that work on them (import of sources, page
// layout across copies).
class TextDocumentData
{
public:
    // With `writeOutLetters`, pasting a letter at the end first writes out
    // every block before it (see writeOutBefore).
    static std::unique_ptr<TextDocumentData> createEmpty(bool writeOutLetters = false);
    // Pictures linked into `pictureFolder` are read in (see LinkedPictures).
    static std::unique_ptr<TextDocumentData> read(const QString &path, const QString &pictureFolder);

    int blockCount() const { return m_blocks.count(); }
    // The block boundary a position stands for; throws inside a paragraph.
    int boundary(const TextPosition &position) const { return m_blocks.boundary(position); }

    std::shared_ptr<const FragmentData> copyBlocks(int first, int end) const;
    int pasteBlocks(int at, const FragmentData &fragment);
    // Pastes and numbers the copy as a letter of its own (see
    // LetterNumbering); on a front page for two-sided printing.
    int pasteLetter(int at, const FragmentData &fragment, bool onFrontPage);
    // In a document that writes out its letters, with `at` at the end:
    // every block goes to the finished blocks, out of the tree, and the
    // position to paste at is 0. Otherwise `at` as it is.
    int writeOutBefore(int at);
    void insertPageBreak(int at);
    std::optional<TextRange> find(
        const TextRange &within, const TextPosition &from, const QString &text) const;
    TextRange replace(const TextRange &found, const QString &value);
    QStringList paragraphTexts() const { return m_blocks.paragraphTexts(); }
    // Settles the letters' headers and footers first (see LetterHeaderChain).
    void save(const QString &path);
    // Every letter that changes its headers or footers gets its own page
    // styles, as a Word document needs.
    void keepLetterHeadersForWord() { m_headersForWord = true; }

private:
    TextDocumentData(DocumentStyles styles);

    void attach();
    void changed();
    std::shared_ptr<const SourceSnapshot> snapshot() const;
    const SourceImport::Import &importSource(const SourceSnapshot &source);
    void collectNames();
    void giveOwnObjects(const std::vector<pugi::xml_node> &blocks);
    // Appends copies of the source's form controls and tracked changes
    // (`carried` as the snapshot holds them); returns the copies.
    std::vector<pugi::xml_node> carryWithText(const pugi::xml_node &carried);
    QByteArray currentIdentity() const;
    // Searches the page headers and footers of the letter in blocks
    // [first, end) with its first block.
    void attachPageStyle(int first, int end);
    // The paragraphs and tables of the main text under `node` (none inside
    // a table, nor the letter's start) that start a page on a page style of
    // their own.
    void collectPageStyleSwitches(const pugi::xml_node &node, const pugi::xml_node &letterStart,
        std::vector<LetterPageStyle::PageStyleSwitch> &switches) const;
    // Wraps a letter in blocks [first, end) that has endnotes in a section
    // that collects them; returns the new end.
    int keepEndnotesInLetter(int first, int end);
    void settleLetterHeaders();

    QString m_path;
    std::shared_ptr<OdfPackage> m_package;
    QString m_mimetype;
    pugi::xml_document m_content;
    DocumentStyles m_styles;
    PackageEntry m_meta;
    PackageEntry m_settings;
    DocumentResources m_resources;

    pugi::xml_node m_root;
    pugi::xml_node m_body;
    AutomaticStyles m_automaticStyles;
    BlockIndex m_blocks;
    PageLayout m_pageLayout;
    SourceImport m_imports;
    UniqueNames m_uniqueNames;
    bool m_namesCollected = false;
    bool m_hasLetters = false;
    // Some letter starts on a front page: the blank pages before them print.
    bool m_lettersOnFrontPages = false;
    int m_letters = 0;
    QString m_endnoteSectionStyle;
    // The page style the last letter started on, and the copies that
    // letters on a page style with a first page of its own alternate with.
    QString m_lastLetterPageStyle;
    QHash<QString, QString> m_alternatePageStyles;
    QSet<QString> m_pageStyleNames;
    // The headers and footers letters share, by the page styles they start on.
    QMap<QString, std::shared_ptr<LetterHeaderChain>> m_headerChains;
    int m_headerVariables = 0;
    bool m_headersForWord = false;
    bool m_declaresPageCount = false;
    // Package paths of the embedded objects the text shows.
    QSet<QString> m_objectsInUse;
    // Null unless letters are written out; then the letters still in the
    // tree, whose first elements move out with them, and the objects the
    // blocks written out show.
    std::unique_ptr<FinishedBlocks> m_finished;
    std::vector<std::shared_ptr<LetterPageStyle>> m_lettersInTree;
    QSet<QString> m_objectsWrittenOut;

    QByteArray m_identity;
    quint64 m_serial = 0;
    quint64 m_version = 0;
    mutable std::shared_ptr<const SourceSnapshot> m_snapshot;
};
