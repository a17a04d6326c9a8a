/*
 * Merges everything a pasted fragment depends on into the receiving document and remembers, per
 * source identity, which names had to change. A first call for a source reads its styles, then
 * adds namespaces, resources, styles, font faces and declarations, and last the automatic styles
 * of the content. The order matters: path renames come from the resources and are applied to every
 * style brought after them. A later call with the same identity returns the stored result and
 * touches nothing.
 */
#include "platform/document/SourceImport.h"

#include "platform/document/OdfXml.h"

#include <cstring>

namespace {

// Copies prefixed declarations only; a prefix the target already declares keeps the target's
// value.
void mergeNamespaces(pugi::xml_node target, const pugi::xml_node &source)
{
    for (pugi::xml_attribute attribute = source.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (std::strncmp(attribute.name(), "xmlns:", 6) == 0 && !target.attribute(attribute.name()))
            target.append_attribute(attribute.name()).set_value(attribute.value());
    }
}

pugi::xml_node childOrNew(pugi::xml_node parent, const char *name, const pugi::xml_node &before = {})
{
    pugi::xml_node child = parent.child(name);
    if (!child)
        child = before ? parent.insert_child_before(name, before) : parent.append_child(name);
    return child;
}

} // namespace

const SourceImport::Import &SourceImport::bring(const SourceSnapshot &source, const Target &target)
{
    const auto known = m_imports.constFind(source.identity);
    // Returning here keeps a second paste from adding the same styles again under new names.
    if (known != m_imports.constEnd())
        return *known;

    // Read first: a damaged source must leave the document as it was.
    const std::shared_ptr<const pugi::xml_document> sourceStyles
        = source.styles ? source.styles : DocumentStyles::read(source.package, source.path);
    Import import;
    import.sourceStyles = sourceStyles;
    const pugi::xml_node sourceRoot = source.content.document_element();
    mergeNamespaces(target.root, sourceRoot);
    import.paths = target.resources.import(source.resources);
    if (target.styles.isPristine()) {
        // The new document has nothing of its own yet: it takes the first
        // source's styles, page layouts, headers and footers as they are.
        target.styles.adopt(sourceStyles);
        target.settings = source.settings;
        if (pugi::xml_attribute version = sourceRoot.attribute("office:version"))
            OdfXml::setAttribute(target.root, "office:version", OdfXml::text(version.value()));
        // The adopted names count as taken from now on, so later copies are renamed against them.
        target.uniqueNames.collect(target.styles.document().document_element());
    } else {
        mergeStyles(*sourceStyles, target, import);
    }

    StyleImport::addMissing(
        childOrNew(target.root, "office:font-face-decls", target.automaticStyles.element()),
        sourceRoot.child("office:font-face-decls"));
    for (pugi::xml_node declarations : sourceRoot.child("declarations").children()) {
        pugi::xml_node existing = target.body.child(declarations.name());
        if (!existing)
            existing = pugi::xml_node(target.body).prepend_child(declarations.name());
        // Variables and sequences the document already declares keep their own declaration.
        StyleImport::addMissing(existing, declarations);
    }

    // The common styles may have changed.
    target.automaticStyles.reindex();
    import.styles = StyleImport::importAutomaticStyles(target.automaticStyles.element(),
        sourceRoot.child("office:automatic-styles"), target.automaticStyles.names(target.styles),
        import.paths);
    // The import appended styles straight to the element, so the index is rebuilt before anyone
    // looks them up.
    target.automaticStyles.reindex();
    return *m_imports.insert(source.identity, import);
}

// Works in the order common styles, automatic styles, master pages, because master pages need the
// renames the automatic styles produce.
void SourceImport::mergeStyles(const pugi::xml_document &styles, const Target &target, Import &import)
{
    // A second, different source: the document keeps its own styles and
    // page styles and gains those it lacks; the source's automatic styles
    // are renamed where they clash.
    const pugi::xml_node to = target.styles.writable().document_element();
    const pugi::xml_node from = styles.document_element();
    mergeNamespaces(to, from);
    StyleImport::addMissing(childOrNew(to, "office:font-face-decls"), from.child("office:font-face-decls"));
    // Common styles keep their names, so just the package paths inside the added ones are
    // rewritten.
    for (pugi::xml_node added :
        StyleImport::addMissing(childOrNew(to, "office:styles"), from.child("office:styles")))
        StyleImport::renameReferences(added, {}, import.paths);

    pugi::xml_node automatic = childOrNew(to, "office:automatic-styles");
    // An incoming automatic style may clash with a common style as well as with an automatic one,
    // so both sets of names are reserved.
    QSet<QString> reserved = target.styles.commonStyleNames();
    for (pugi::xml_node node : automatic.children())
        reserved.insert(OdfXml::attribute(node, "style:name"));
    const StyleImport::Renames renames = StyleImport::importAutomaticStyles(
        automatic, from.child("office:automatic-styles"), reserved, import.paths);
    // Only master pages that were added are rewritten. One already present under the same name
    // stays, with references to the document's own styles.
    for (pugi::xml_node added :
        StyleImport::addMissing(childOrNew(to, "office:master-styles"), from.child("office:master-styles")))
        StyleImport::renameReferences(added, renames, import.paths);
    target.uniqueNames.collect(to);
}
