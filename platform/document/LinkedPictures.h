#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

class DocumentResources;

// Pictures a document links from the folder it was written in rather than
// holds, as a letterhead's logo kept beside the prototype. Such a picture
// travels with the text into every letter: it is read into the package.
// Nothing else a document links is ever read: a link written as an
// absolute path or URL, one that leads out of the folder (by "..", or by a
// symbolic link that resolves outside it), and a file that is not an image
// by its content stay links, for ExternalLinks to drop.
namespace LinkedPictures {

// Larger than any picture a letter shows; read whole into memory.
constexpr qint64 MaxSize = qint64(64) << 20;

// The media type of a picture by its first bytes: PNG, JPEG, GIF, BMP,
// TIFF or WebP. Empty for anything else (SVG included: it may link files
// of its own).
QString imageType(const QByteArray &head);

// Embeds every picture (draw:image) under `root` whose relative link,
// resolved against the package at `packagePath` (the package counts as a
// folder: "../logo.png" lies beside it), names a file inside `folder` or
// below it, that is an image by its content and at most MaxSize bytes. The
// picture goes into `resources` as "Pictures/" + a name taken from its
// content, and the link points there. Returns the names embedded, in
// order of first use.
QStringList embed(
    pugi::xml_node root, const QString &packagePath, const QString &folder, DocumentResources &resources);

// Whether the XML (as the package holds it) may show a picture linked from
// outside the package: read without parsing, so that a document whose
// pictures are all its own need not be parsed for them.
bool mayLinkPictures(const QByteArray &xml);

} // namespace LinkedPictures
