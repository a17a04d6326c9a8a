#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <pugixml.hpp>

// Bringing styles from one document into another without breaking either:
// a style whose name is free comes as it is, one equal to the target's
// style of that name is shared, and one that differs gets a new name;
// references follow the new names.
namespace StyleImport {

using Renames = QHash<QString, QString>;

// Appends the automatic styles of `source` (an office:automatic-styles
// element) to `target` and returns the names changed. `reserved` holds every
// style name already used in the target's scope and is kept up to date.
// Package paths named in the styles that are brought along are renamed by `paths`.
Renames importAutomaticStyles(
    pugi::xml_node target, const pugi::xml_node &source, QSet<QString> &reserved, const Renames &paths);

// Adds the children of `source` that `target` lacks, matched by element,
// family and name (common styles, font declarations, master pages...).
// Returns the nodes added.
std::vector<pugi::xml_node> addMissing(pugi::xml_node target, const pugi::xml_node &source);

// Rewrites style names and package paths in the subtree.
void renameReferences(pugi::xml_node root, const Renames &styles, const Renames &paths);

// A name based on `base` that is in neither set.
QString freshName(const QString &base, const QSet<QString> &taken, const QSet<QString> &alsoTaken = {});

} // namespace StyleImport
