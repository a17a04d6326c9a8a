#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes OpenDocument packages: the example prototypes packed at build time
// and the documents the tests and benchmarks make without the engine.
namespace OdtPack {

inline constexpr char TextMimeType[] = "application/vnd.oasis.opendocument.text";

// The media type a manifest gives an entry, from its name.
QString mediaType(const QString &entryName);

// A META-INF/manifest.xml for a package of `mimetype` holding `entryNames`.
QByteArray manifest(const QString &mimetype, const QStringList &entryNames);

// Writes `entries` as a zip at `path`, replacing what was there. `first`,
// when it names an entry, is written first and uncompressed (where ODF wants
// "mimetype"); the others are deflated. Returns false when the file cannot be
// written, and leaves no file then.
bool writeZip(const QString &path, const QMap<QString, QByteArray> &entries, const QString &first = {});

// Writes an ODF package: the mimetype, `parts` (name to bytes) and a manifest
// listing them. Returns false when the file cannot be written.
bool write(
    const QString &path, const QMap<QString, QByteArray> &parts, const QString &mimetype = TextMimeType);

} // namespace OdtPack
