#pragma once

#include "platform/document/DocumentStyles.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <pugixml.hpp>

// The automatic styles of content.xml, indexed by name, and the set of
// every style name in use in content.xml's scope (these and the common
// styles), for making up new names.
class AutomaticStyles
{
public:
    // Indexes the office:automatic-styles element.
    void attach(pugi::xml_node element);
    // After styles were added to the element by other means.
    void reindex();

    pugi::xml_node element() const { return m_element; }
    pugi::xml_node find(const QString &name) const { return m_byName.value(name); }

    // Every style name in content.xml's scope, kept up to date by add().
    QSet<QString> &names(const DocumentStyles &styles);
    // A style name based on `base` that is not in use.
    QString freshName(const QString &base, const DocumentStyles &styles);
    // Records a style appended to the element under its name.
    void add(const QString &name, pugi::xml_node style);

private:
    pugi::xml_node m_element;
    QHash<QString, pugi::xml_node> m_byName;
    QSet<QString> m_names;
    bool m_namesValid = false;
};
