#pragma once

#include <QString>
#include <pugixml.hpp>

// Links and linked files outside a package are written relative to the
// package ("../allegato.pdf" names a file beside the document). Copied into
// a document stored elsewhere they would reach nothing, so they are made
// absolute, against the package they were read from.
namespace RelativeLinks {

// Rewrites every xlink:href under `node` that leaves the package as an
// absolute URL, resolved against the package at `packagePath`. References
// inside the package (pictures, objects) and absolute URLs stay as they are.
void resolve(pugi::xml_node node, const QString &packagePath);

} // namespace RelativeLinks
