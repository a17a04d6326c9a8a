#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <pugixml.hpp>
#include <vector>

// Names that must be unique in a document: frames and drawings, tables,
// bookmarks (form fields among them), reference marks, sections and indexes, sequence fields, notes,
// comments, tracked changes, element and form control ids. A pasted copy
// keeps its names when they are free and otherwise gets new ones, changed
// consistently in the references to them (cross-references, chained text
// boxes, continued lists, links, change marks, control shapes).
class UniqueNames
{
public:
    // Records the names defined under the node.
    void collect(const pugi::xml_node &root);
    // Renames what the nodes define that is already taken, and records it.
    void makeUnique(const std::vector<pugi::xml_node> &roots);

private:
    enum Kind
    {
        Bookmark,
        ReferenceMark,
        Sequence,
        Note,
        Section,
        Frame,
        Table,
        Id,
        Annotation,
        Change,
        KindCount
    };
    using Renames = std::array<QHash<QString, QString>, KindCount>;

    static int definedKind(const pugi::xml_node &element, const char *attribute);
    static int referencedKind(const pugi::xml_node &element, const char *attribute);
    static void collectDefinitions(
        const pugi::xml_node &root, std::array<std::vector<QString>, KindCount> &names);
    static void rename(pugi::xml_node root, const Renames &renames);
    QString freshName(int kind, const QString &name);

    std::array<QSet<QString>, KindCount> m_used;
    // Where to go on numbering copies of a name: the thousandth copy must
    // not try the 999 numbers before it.
    std::array<QHash<QString, int>, KindCount> m_nextSuffix;
};
