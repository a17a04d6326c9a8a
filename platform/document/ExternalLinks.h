#pragma once

#include <QString>
#include <pugixml.hpp>

// Links from a document to files outside its package: a picture, object,
// linked section or fill image given as "file:///...", "http://...", an
// absolute path or a relative path that climbs out of the package. The
// office fetches such files when it lays out or exports a document, so a
// prototype could carry any file the user can read into every output.
namespace ExternalLinks {

// Whether `href` names something inside the package ("Pictures/a.png",
// "./Object 1", "#anchor").
bool isInsidePackage(const QString &href);

// Removes every such link under `root`; hyperlinks (text:a, draw:a) are
// kept, since nothing is fetched for them. Returns how many were removed.
int removeOutsidePackage(pugi::xml_node root);

} // namespace ExternalLinks
