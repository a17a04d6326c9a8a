#pragma once

#include "platform/document/AutomaticStyles.h"
#include "platform/document/DocumentResources.h"
#include "platform/document/DocumentStyles.h"
#include "platform/document/SourceSnapshot.h"
#include "platform/document/StyleImport.h"
#include "platform/document/UniqueNames.h"

#include <QByteArray>
#include <QHash>
#include <memory>
#include <pugixml.hpp>

// Brings into a document what the fragments pasted from a source need
// besides their text: namespaces, font declarations, declarations before
// the text, styles and page styles, pictures and embedded objects. Each
// source (by its identity) is brought once; later pastes of it reuse the
// renames made then.
class SourceImport
{
public:
    // What was brought in from one source: the names it had to change.
    struct Import
    {
        StyleImport::Renames styles;
        StyleImport::Renames paths;
        // Null when pasting from the document itself.
        std::shared_ptr<const pugi::xml_document> sourceStyles;
    };

    // The parts of the document that receive the source's.
    struct Target
    {
        pugi::xml_node root;
        pugi::xml_node body;
        DocumentStyles &styles;
        AutomaticStyles &automaticStyles;
        DocumentResources &resources;
        PackageEntry &settings;
        UniqueNames &uniqueNames;
    };

    // Throws DocumentError when the source's styles are damaged; the target
    // is then left as it was.
    const Import &bring(const SourceSnapshot &source, const Target &target);

private:
    static void mergeStyles(const pugi::xml_document &styles, const Target &target, Import &import);

    QHash<QByteArray, Import> m_imports;
};
