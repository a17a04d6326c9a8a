#include "platform/document/UniqueNames.h"

#include "platform/document/OdfXml.h"

#include <cstring>

namespace {

bool oneOf(const char *name, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        if (std::strcmp(name, n) == 0)
            return true;
    }
    return false;
}

} // namespace

int UniqueNames::definedKind(const pugi::xml_node &element, const char *attribute)
{
    const char *name = element.name();
    if (std::strcmp(attribute, "xml:id") == 0 || std::strcmp(attribute, "draw:id") == 0)
        return Id;
    if (std::strcmp(attribute, "text:name") == 0) {
        // Word's form fields (check boxes, text and list fields) are
        // bookmarks to the office, named as such.
        if (oneOf(name,
                { "text:bookmark", "text:bookmark-start", "text:bookmark-end", "field:fieldmark",
                    "field:fieldmark-start", "field:fieldmark-end" }))
            return Bookmark;
        if (oneOf(name, { "text:reference-mark", "text:reference-mark-start", "text:reference-mark-end" }))
            return ReferenceMark;
        if (oneOf(name,
                { "text:section", "text:table-of-content", "text:illustration-index", "text:table-index",
                    "text:object-index", "text:user-index", "text:alphabetical-index", "text:bibliography" }))
            return Section;
        return -1;
    }
    if (std::strcmp(attribute, "text:ref-name") == 0)
        return std::strcmp(name, "text:sequence") == 0 ? Sequence : -1;
    if (std::strcmp(attribute, "text:id") == 0) {
        if (std::strcmp(name, "text:note") == 0)
            return Note;
        return std::strcmp(name, "text:changed-region") == 0 ? Change : -1;
    }
    // A form control names itself both ways, with the same id.
    if (std::strcmp(attribute, "form:id") == 0)
        return OdfXml::hasPrefix(element, "form:") ? Id : -1;
    // Inside a shape, draw:name also names its formulas (which its path
    // and handles refer to by name) and an object's parameters: those are
    // the shape's own, never the document's.
    if (std::strcmp(attribute, "draw:name") == 0)
        return OdfXml::hasPrefix(element, "draw:") && !oneOf(name, { "draw:equation", "draw:param" }) ? Frame
                                                                                                      : -1;
    if (std::strcmp(attribute, "table:name") == 0)
        return std::strcmp(name, "table:table") == 0 ? Table : -1;
    if (std::strcmp(attribute, "office:name") == 0)
        return oneOf(name, { "office:annotation", "office:annotation-end" }) ? Annotation : -1;
    return -1;
}

// The counterpart of definedKind(). The kind returned must be the one the target is defined under,
// or rename() would look in the wrong map and leave the reference on the old name.
int UniqueNames::referencedKind(const pugi::xml_node &element, const char *attribute)
{
    const char *name = element.name();
    if (std::strcmp(attribute, "text:ref-name") == 0) {
        if (std::strcmp(name, "text:bookmark-ref") == 0)
            return Bookmark;
        if (std::strcmp(name, "text:reference-ref") == 0)
            return ReferenceMark;
        if (std::strcmp(name, "text:sequence-ref") == 0)
            return Sequence;
        if (std::strcmp(name, "text:note-ref") == 0)
            return Note;
        return -1;
    }
    if (std::strcmp(attribute, "draw:chain-next-name") == 0)
        return Frame;
    if (std::strcmp(attribute, "text:change-id") == 0)
        return Change;
    if (std::strcmp(attribute, "draw:control") == 0)
        return Id;
    if (oneOf(attribute, { "text:continue-list", "draw:start-shape", "draw:end-shape" }))
        return Id;
    return -1;
}

// Repeated names stay in the lists; the callers drop the repeats.
void UniqueNames::collectDefinitions(
    const pugi::xml_node &root, std::array<std::vector<QString>, KindCount> &names)
{
    OdfXml::forEachElement(root, [&](const pugi::xml_node &element) {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const int kind = definedKind(element, attribute.name());
            if (kind >= 0)
                names[kind].push_back(QString::fromUtf8(attribute.value()));
        }
    });
}

void UniqueNames::collect(const pugi::xml_node &root)
{
    std::array<std::vector<QString>, KindCount> names;
    collectDefinitions(root, names);
    for (int kind = 0; kind < KindCount; ++kind) {
        for (const QString &name : names[kind])
            m_used[kind].insert(name);
    }
}

void UniqueNames::makeUnique(const std::vector<pugi::xml_node> &roots)
{
    std::array<std::vector<QString>, KindCount> names;
    // Names from all the roots go into one map, so a reference in one root follows a definition
    // renamed in another.
    for (const pugi::xml_node &root : roots)
        collectDefinitions(root, names);

    Renames renames;
    bool any = false;
    for (int kind = 0; kind < KindCount; ++kind) {
        // A pair of marks (bookmark start and end) shares one name.
        QSet<QString> seen;
        for (const QString &name : names[kind]) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            if (m_used[kind].contains(name)) {
                renames[kind].insert(name, freshName(kind, name));
                any = true;
            } else {
                // A free name is kept but taken from now on, so pasting the same fragment again
                // renames it.
                m_used[kind].insert(name);
            }
        }
    }
    if (!any)
        return;
    for (const pugi::xml_node &root : roots)
        rename(root, renames);
}

// Finds a free numbered name and reserves it at once. With "Table1" and "Table1_2" taken, the
// result is "Table1_3".
QString UniqueNames::freshName(int kind, const QString &name)
{
    // A reference into the hash, so the loop's progress is stored for the next call. A new entry
    // starts at 0 and is raised to 2; a later call retries the last number given, finds it taken
    // and moves on.
    int &suffix = m_nextSuffix[kind][name];
    for (suffix = std::max(suffix, 2);; ++suffix) {
        const QString candidate = name + QLatin1Char('_') + QString::number(suffix);
        if (!m_used[kind].contains(candidate)) {
            m_used[kind].insert(candidate);
            return candidate;
        }
    }
}

// Each value is looked up once, by its old name. If "A" becomes "A_2" and an existing "A_2"
// becomes "A_2_2", the first is not renamed twice.
void UniqueNames::rename(pugi::xml_node root, const Renames &renames)
{
    OdfXml::forEachElement(root, [&](pugi::xml_node element) {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            int kind = definedKind(element, attribute.name());
            if (kind < 0)
                kind = referencedKind(element, attribute.name());
            if (kind >= 0) {
                const auto found = renames[kind].constFind(QString::fromUtf8(attribute.value()));
                // Values without an entry stay as they are, including references to names that
                // were free or lie outside the roots.
                if (found != renames[kind].constEnd())
                    attribute.set_value(found->toUtf8().constData());
                continue;
            }
            // A link inside the document: "#name" or "#name|kind".
            if (std::strcmp(attribute.name(), "xlink:href") == 0 && attribute.value()[0] == '#') {
                const QString target = QString::fromUtf8(attribute.value() + 1);
                const qsizetype bar = target.indexOf(QLatin1Char('|'));
                const QString name = bar < 0 ? target : target.left(bar);
                // A link does not go through the classifiers, so the kinds are tried in this order
                // and the first with a new name wins. The part from the bar on is kept:
                // "#Table1|table" becomes "#Table1_2|table".
                for (int k : { Bookmark, Section, Frame, Table, ReferenceMark }) {
                    const auto found = renames[k].constFind(name);
                    if (found != renames[k].constEnd()) {
                        const QString renamed
                            = QLatin1Char('#') + *found + (bar < 0 ? QString() : target.mid(bar));
                        attribute.set_value(renamed.toUtf8().constData());
                        break;
                    }
                }
            }
        }
    });
}
