/*
 * Moves style elements between documents and keeps names and references consistent. Automatic
 * styles are compared by their serialized content: equal ones are shared, clashing ones get a
 * numbered name, and the map of changed names is returned so that callers can rewrite the text and
 * master pages that use them. Named elements such as common styles are merged by key instead, and
 * there the target's version wins.
 */
#include "platform/document/StyleImport.h"

#include "platform/document/OdfXml.h"

#include <cstring>
#include <vector>

namespace StyleImport {

namespace {

QString styleName(const pugi::xml_node &node)
{
    return OdfXml::attribute(node, "style:name");
}

// Matches a whole path or a folder prefix. With "Object 1" renamed to "Object 5", "./Object
// 1/content.xml" becomes "./Object 5/content.xml", but "Object 10" stays because no slash follows
// the matched part.
QString renamedPath(const QString &href, const Renames &paths)
{
    const bool dotted = href.startsWith(QLatin1String("./"));
    const QString path = dotted ? href.mid(2) : href;
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it) {
        if (path == it.key() || path.startsWith(it.key() + QLatin1Char('/')))
            return (dotted ? QStringLiteral("./") : QString()) + it.value() + path.mid(it.key().size());
    }
    return href;
}

// Rewrites the element's own attributes and then its descendants'. Each value is looked up once,
// so a new name is not renamed a second time.
void renameIn(pugi::xml_node element, const Renames &styles, const Renames &paths)
{
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (!styles.isEmpty() && OdfXml::isStyleReference(attribute.name())) {
            const auto found = styles.constFind(QString::fromUtf8(attribute.value()));
            if (found != styles.constEnd())
                attribute.set_value(found->toUtf8().constData());
        } else if (!paths.isEmpty() && std::strcmp(attribute.name(), "xlink:href") == 0) {
            const QString href = QString::fromUtf8(attribute.value());
            const QString renamed = renamedPath(href, paths);
            if (renamed != href)
                attribute.set_value(renamed.toUtf8().constData());
        }
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            renameIn(child, styles, paths);
    }
}

// Missing attributes add an empty part, so the parts keep their positions. Elements with none of
// these attributes match by element name alone.
QByteArray key(const pugi::xml_node &node)
{
    QByteArray key = node.name();
    for (const char *attribute :
        { "style:family", "style:name", "draw:name", "text:name", "text:note-class" }) {
        key += '\n';
        key += node.attribute(attribute).value();
    }
    return key;
}

} // namespace

// Counting starts at 2: for "P1" with "P1_2" taken, the result is "P1_3".
QString freshName(const QString &base, const QSet<QString> &taken, const QSet<QString> &alsoTaken)
{
    for (int suffix = 2;; ++suffix) {
        const QString candidate = base + QLatin1Char('_') + QString::number(suffix);
        if (!taken.contains(candidate) && !alsoTaken.contains(candidate))
            return candidate;
    }
}

Renames importAutomaticStyles(
    pugi::xml_node target, const pugi::xml_node &source, QSet<QString> &reserved, const Renames &paths)
{
    QHash<QString, pugi::xml_node> existing;
    for (pugi::xml_node node = target.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            existing.insert(styleName(node), node);
    }
    std::vector<pugi::xml_node> incoming;
    // Fresh names must avoid these too, or a renamed style could take the name of another incoming
    // style that keeps its own.
    QSet<QString> incomingNames;
    for (pugi::xml_node node = source.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && !styleName(node).isEmpty()) {
            incoming.push_back(node);
            incomingNames.insert(styleName(node));
        }
    }

    // A style is shared only if it is equal once the styles it refers to are
    // renamed: repeat until no more renames are needed.
    Renames renames;
    QSet<QString> taken = reserved;
    bool changed = true;
    // A rename can make a dependent style differ on the next pass. If P1 becomes P1_2, an incoming
    // style that refers to P1 no longer equals the target's. The loop ends because each pass but
    // the last renames at least one name, and a name is renamed once at most.
    while (changed) {
        changed = false;
        for (const pugi::xml_node &node : incoming) {
            const QString name = styleName(node);
            if (renames.contains(name))
                continue;
            const pugi::xml_node current = existing.value(name);
            bool differs;
            if (!current) {
                // No automatic style here has the name, but something else in scope may, such as a
                // common style; then it still needs a new one.
                differs = reserved.contains(name);
            } else {
                pugi::xml_document scratch;
                // The comparison uses a scratch copy, so neither the source nor the target changes
                // while renames are still being found.
                pugi::xml_node copy = scratch.append_copy(node);
                renameIn(copy, renames, {});
                differs = OdfXml::serializeNode(copy) != OdfXml::serializeNode(current);
            }
            if (differs) {
                const QString fresh = freshName(name, taken, incomingNames);
                taken.insert(fresh);
                renames.insert(name, fresh);
                changed = true;
            }
        }
    }

    for (const pugi::xml_node &node : incoming) {
        const QString name = styleName(node);
        // Equal to the target's style even after renaming, so the existing one serves both.
        if (!renames.contains(name) && existing.contains(name))
            continue;
        pugi::xml_node copy = target.append_copy(node);
        const QString finalName = renames.value(name, name);
        OdfXml::setAttribute(copy, "style:name", finalName);
        renameIn(copy, renames, paths);
        reserved.insert(finalName);
    }
    return renames;
}

std::vector<pugi::xml_node> addMissing(pugi::xml_node target, const pugi::xml_node &source)
{
    QSet<QByteArray> present;
    for (pugi::xml_node node = target.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            present.insert(key(node));
    }
    std::vector<pugi::xml_node> added;
    for (pugi::xml_node node = source.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || present.contains(key(node)))
            continue;
        added.push_back(target.append_copy(node));
        // Also drops duplicates within the source: the first one is added, later ones with the
        // same key are skipped.
        present.insert(key(node));
    }
    return added;
}

void renameReferences(pugi::xml_node root, const Renames &styles, const Renames &paths)
{
    if (styles.isEmpty() && paths.isEmpty())
        return;
    renameIn(root, styles, paths);
}

} // namespace StyleImport
