#pragma once

#include "platform/document/FragmentData.h"
#include "platform/document/PackageEntry.h"
#include "platform/document/SourceSnapshot.h"
#include "platform/document/StyleImport.h"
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
#include <vector>

// The state of a TextDocument: the parsed package and the index of the
// main text's top-level blocks, with each block's text kept for searching
// until the block changes.
class TextDocumentData
{
public:
    struct BlockText
    {
        QString text;
        // Case-folded, of the same length.
        QString folded;
        std::vector<int> starts;
        std::vector<pugi::xml_node> paragraphs;
    };

    // What was brought in from one source: the names it had to change.
    struct Import
    {
        StyleImport::Renames styles;
        StyleImport::Renames paths;
        // Null when pasting from the document itself.
        std::shared_ptr<const pugi::xml_document> sourceStyles;
    };

    static std::unique_ptr<TextDocumentData> createEmpty();
    static std::unique_ptr<TextDocumentData> read(const QString &path);

    int blockCount() const { return int(m_blocks.size()); }
    const BlockText &blockText(int block) const;
    // The block boundary a position stands for; throws inside a paragraph.
    int boundary(const TextPosition &position) const;

    std::shared_ptr<const FragmentData> copyBlocks(int first, int end) const;
    int pasteBlocks(int at, const FragmentData &fragment);
    // Pastes and numbers the copy as a letter of its own (see LetterNumbering).
    int pasteLetter(int at, const FragmentData &fragment, bool onFrontPage);
    void insertPageBreak(int at);
    std::optional<TextRange> find(
        const TextRange &within, const TextPosition &from, const QString &text) const;
    TextRange replace(const TextRange &found, const QString &value);
    QStringList paragraphTexts() const;
    void save(const QString &path) const;

private:
    TextDocumentData() = default;

    void attach();
    void changed();
    std::shared_ptr<const SourceSnapshot> snapshot() const;
    const Import &importSource(const SourceSnapshot &source);
    void importResources(const SourceSnapshot &source, Import &import);
    void mergeStyles(const pugi::xml_document &styles, Import &import);
    pugi::xml_document &writableStyles();
    QSet<QString> commonStyleNames() const;
    // Every style name in use in content.xml's scope, kept up to date.
    QSet<QString> &styleNames();
    const pugi::xml_document &styles() const;
    void collectNames();
    PageStart pageStartOf(const pugi::xml_node &element, bool atDocumentStart) const;
    static QString masterPageOf(const PageStart &start, const pugi::xml_document &styles);
    void applyPageBreak(pugi::xml_node element, const QString &masterPage);
    QString pageBreakStyle(const QString &family, const QString &base, const QString &masterPage);
    void startOnFrontPage(pugi::xml_node element);
    int anchorPageFramesToText(int first, int end);
    QString pageFrameStyle(const QString &base);
    QByteArray currentIdentity() const;
    void indexAutomaticStyles();

    QString m_path;
    std::shared_ptr<OdfPackage> m_package;
    QString m_mimetype;
    pugi::xml_document m_content;
    // Null until needed (see styles()). Shared with snapshots and with the
    // documents pasted from: changed only through writableStyles().
    mutable std::shared_ptr<pugi::xml_document> m_styles;
    PackageEntry m_meta;
    PackageEntry m_settings;
    QMap<QString, PackageEntry> m_resources;
    QHash<QString, QString> m_mediaTypes;

    pugi::xml_node m_root;
    pugi::xml_node m_body;
    pugi::xml_node m_automaticStyles;
    QHash<QString, pugi::xml_node> m_automaticStyleByName;
    QSet<QString> m_styleNames;
    bool m_styleNamesValid = false;
    bool m_namesCollected = false;
    std::vector<pugi::xml_node> m_blocks;
    // Computed on first search, dropped when the block changes.
    mutable std::vector<std::unique_ptr<BlockText>> m_texts;

    bool m_stylesPristine = false;
    bool m_hasLetters = false;
    QString m_pendingBreakStyle;
    UniqueNames m_uniqueNames;
    QHash<QByteArray, Import> m_imports;
    QHash<QString, QString> m_pageBreakStyles;
    QHash<QString, QString> m_pageFrameStyles;
    QHash<QString, QString> m_frontPageStyles;

    QByteArray m_identity;
    quint64 m_serial = 0;
    quint64 m_version = 0;
    mutable std::shared_ptr<const SourceSnapshot> m_snapshot;
};
