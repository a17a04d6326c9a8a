#pragma once

#include "platform/document/DocumentResources.h"
#include "platform/document/PackageEntry.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>

// What a copied fragment needs from the document it was copied from,
// besides its text: the parts that pasting brings along. It never changes
// once made, so every fragment copied from an unchanged document shares it.
struct SourceSnapshot
{
    // Equal for the same document read twice: its styles are then brought
    // along only once.
    QByteArray identity;
    // The content root (namespaces, version) with the font declarations,
    // the automatic styles and the declarations before the text.
    pugi::xml_document content;
    // Null when the document's styles are still those of its package,
    // unread.
    std::shared_ptr<const pugi::xml_document> styles;
    std::shared_ptr<OdfPackage> package;
    QString path;
    PackageEntry settings;
    PackageEntry meta;
    // How many pages the document had when last laid out (meta.xml); 0
    // when unknown.
    int pageCount = 0;
    DocumentResources resources;
};
