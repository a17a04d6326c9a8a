/*
 * Sets one value in a settings.xml by walking down the path that leads to it: root,
 * office:settings, the named configuration set, the item. Each level is looked up first and
 * appended only when absent, so a second call on the result changes the value and adds no
 * duplicates. The tree is then serialised back to bytes.
 */
#include "platform/document/PrintSettings.h"

#include "platform/document/OdfXml.h"

#include <pugixml.hpp>
#include <utility>

namespace PrintSettings {

namespace {

const char BlankPagesItem[] = "PrintEmptyPages";

// Null when any level is absent: pugixml lets child lookups run on a null node, so the chain needs
// no checks between its steps.
pugi::xml_node configurationSettings(const pugi::xml_document &document)
{
    return document.document_element()
        .child("office:settings")
        .find_child_by_attribute("config:config-item-set", "config:name", "ooo:configuration-settings");
}

bool parsed(pugi::xml_document &document, const QByteArray &settings)
{
    // Well-formed XML with a different root element counts as unreadable too. After a false result
    // `document` may still hold a tree, whole or partial.
    return !settings.isEmpty()
        && document.load_buffer(settings.constData(), size_t(settings.size()), pugi::parse_default)
        && OdfXml::is(document.document_element(), "office:document-settings");
}

} // namespace

QByteArray withBlankPages(const QByteArray &settings, bool printBlankPages)
{
    pugi::xml_document document;
    if (!parsed(document, settings)) {
        // Drops what a failed parse left behind; otherwise the new root could end up beside an old
        // one.
        document.reset();
        pugi::xml_node root = document.append_child("office:document-settings");
        root.append_attribute("xmlns:office").set_value("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        root.append_attribute("office:version").set_value("1.3");
    }
    // The office reads the set's name "ooo:..." through the namespace of
    // its prefix.
    pugi::xml_node root = document.document_element();
    for (const auto &[name, uri] :
        { std::pair { "xmlns:config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0" },
            std::pair { "xmlns:ooo", "http://openoffice.org/2004/office" } }) {
        // A prefix the root already declares keeps its URI, and no attribute is written twice.
        if (!root.attribute(name))
            root.append_attribute(name).set_value(uri);
    }
    pugi::xml_node set = configurationSettings(document);
    if (!set) {
        pugi::xml_node office = root.child("office:settings");
        if (!office)
            office = root.append_child("office:settings");
        set = office.append_child("config:config-item-set");
        set.append_attribute("config:name").set_value("ooo:configuration-settings");
    }
    pugi::xml_node item = set.find_child_by_attribute("config:config-item", "config:name", BlankPagesItem);
    if (!item) {
        item = set.append_child("config:config-item");
        item.append_attribute("config:name").set_value(BlankPagesItem);
        item.append_attribute("config:type").set_value("boolean");
    }
    item.text().set(printBlankPages ? "true" : "false");
    return OdfXml::serialize(document);
}

} // namespace PrintSettings
