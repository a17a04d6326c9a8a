/*
 * Holds a document's styles as a shared XML tree that is parsed on first use and copied on the
 * first change while others hold it. Reading goes through document() and changes through
 * writable(), which may replace the tree, so nodes obtained earlier may belong to the old one.
 */
#include "platform/document/DocumentStyles.h"

#include "platform/document/EmptyDocument.h"
#include "platform/document/ExternalLinks.h"
#include "platform/document/OdfXml.h"

DocumentStyles DocumentStyles::createEmpty()
{
    DocumentStyles styles;
    styles.m_styles = std::make_shared<pugi::xml_document>();
    OdfXml::parse(*styles.m_styles, EmptyDocument::styles(), QString(), QStringLiteral("styles.xml"));
    styles.m_pristine = true;
    return styles;
}

DocumentStyles::DocumentStyles(std::shared_ptr<OdfPackage> package, QString path)
    : m_package(std::move(package))
    , m_path(std::move(path))
{
}

std::shared_ptr<pugi::xml_document> DocumentStyles::read(const std::shared_ptr<OdfPackage> &package,
    const QString &path, const std::function<void(pugi::xml_node)> &beforeLinksDropped)
{
    auto styles = std::make_shared<pugi::xml_document>();
    const QString name = QStringLiteral("styles.xml");
    OdfXml::parse(*styles,
        package && package->hasEntry(name) ? package->entry(name) : EmptyDocument::styles(), path, name);
    // The callback has to run before the next step, which removes the links it may want to see.
    if (beforeLinksDropped)
        beforeLinksDropped(styles->document_element());
    ExternalLinks::removeOutsidePackage(*styles);
    return styles;
}

const pugi::xml_document &DocumentStyles::document() const
{
    if (!m_styles)
        m_styles = read(m_package, m_path);
    return *m_styles;
}

pugi::xml_document &DocumentStyles::writable()
{
    // Snapshots and other documents may share the styles: copy on write.
    document();
    // document() has made sure a tree is loaded; a count above 1 means someone else holds it too.
    if (m_styles.use_count() > 1) {
        auto copy = std::make_shared<pugi::xml_document>();
        copy->reset(*m_styles);
        m_styles = copy;
    }
    return *m_styles;
}

void DocumentStyles::adopt(std::shared_ptr<const pugi::xml_document> styles)
{
    // The const is dropped only to store the pointer: writable() copies the tree as long as
    // another owner remains.
    m_styles = std::const_pointer_cast<pugi::xml_document>(std::move(styles));
    m_pristine = false;
}

QSet<QString> DocumentStyles::commonStyleNames() const
{
    QSet<QString> names;
    const pugi::xml_node common = document().document_element().child("office:styles");
    for (pugi::xml_node node = common.first_child(); node; node = node.next_sibling()) {
        // Default styles carry no name and are passed over.
        if (node.attribute("style:name"))
            names.insert(OdfXml::attribute(node, "style:name"));
    }
    return names;
}
