/*
 * Keeps an index from name to style node and, built on demand, a set of the names in use. attach()
 * and reindex() rebuild the index and mark the set stale; the next names() or freshName() refills
 * it.
 */
#include "platform/document/AutomaticStyles.h"

#include "platform/document/OdfXml.h"
#include "platform/document/StyleImport.h"

void AutomaticStyles::attach(pugi::xml_node element)
{
    m_element = element;
    reindex();
}

void AutomaticStyles::reindex()
{
    m_byName.clear();
    for (pugi::xml_node node = m_element.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            m_byName.insert(OdfXml::attribute(node, "style:name"), node);
    }
    m_namesValid = false;
}

QSet<QString> &AutomaticStyles::names(const DocumentStyles &styles)
{
    if (!m_namesValid) {
        m_names = styles.commonStyleNames();
        for (auto it = m_byName.constBegin(); it != m_byName.constEnd(); ++it)
            m_names.insert(it.key());
        m_namesValid = true;
    }
    return m_names;
}

QString AutomaticStyles::freshName(const QString &base, const DocumentStyles &styles)
{
    return StyleImport::freshName(base, names(styles));
}

void AutomaticStyles::add(const QString &name, pugi::xml_node style)
{
    m_byName.insert(name, style);
    // If the set is stale this insertion is lost at the next rebuild, but the name returns from
    // m_byName.
    m_names.insert(name);
}
