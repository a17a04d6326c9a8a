#pragma once

#include "platform/document/OdfPackage.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>

// The styles.xml of a document: common styles, page layouts, page styles
// with their headers and footers. Read from the package only when first
// needed, shared with snapshots and with the documents pasted from, and
// copied before it is changed.
class DocumentStyles
{
public:
    // The default styles of a new document; pristine until a source's
    // styles are adopted.
    static DocumentStyles createEmpty();
    DocumentStyles(std::shared_ptr<OdfPackage> package, QString path);

    // A package's styles.xml, or the default styles when it has none, its
    // links to files outside the package dropped; `beforeLinksDropped`, when
    // given, sees the document element first. Throws DocumentError when it
    // is damaged.
    static std::shared_ptr<pugi::xml_document> read(const std::shared_ptr<OdfPackage> &package,
        const QString &path, const std::function<void(pugi::xml_node)> &beforeLinksDropped = {});

    // Throws DocumentError on first use when styles.xml is damaged.
    const pugi::xml_document &document() const;
    pugi::xml_document &writable();
    // Null while still unread.
    std::shared_ptr<const pugi::xml_document> shared() const { return m_styles; }

    // True for a new document that has no styles of its own yet.
    bool isPristine() const { return m_pristine; }
    // Takes a source's styles as they are (copied when next changed).
    void adopt(std::shared_ptr<const pugi::xml_document> styles);

    QSet<QString> commonStyleNames() const;

private:
    DocumentStyles() = default;

    std::shared_ptr<OdfPackage> m_package;
    QString m_path;
    mutable std::shared_ptr<pugi::xml_document> m_styles;
    bool m_pristine = false;
};
