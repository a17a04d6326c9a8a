#pragma once

#include "platform/document/PackageEntry.h"
#include "platform/document/StyleImport.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <functional>

class PackageWriter;

// The files of a package that travel with the text: pictures and embedded
// objects, with the media types the manifest gives them.
class DocumentResources
{
public:
    // Every entry of the package that is not a part describing the whole
    // document (content, styles, meta data, settings, manifest, thumbnail).
    void addPackageEntries(const std::shared_ptr<OdfPackage> &package);
    // As the manifest lists it; folders end with '/'.
    void setMediaType(const QString &path, const QString &mediaType);
    // A picture the package did not hold, at `path` ("Pictures/...").
    void addPicture(const QString &path, const QByteArray &bytes, const QString &mediaType);

    // Brings in the source's files. A picture or object folder of a name
    // already taken by different content moves aside under a new name:
    // returns those renames, for the references to follow.
    StyleImport::Renames import(const DocumentResources &source);

    // Copies an embedded object (its folder, or its replacement picture)
    // under a new name, for another copy of the text to show; returns the
    // new name.
    QString copyObject(const QString &unit);

    // Adds every file to the package being written, and its manifest entry
    // (folders of embedded objects included) through `listed`. Embedded
    // objects and their replacement pictures are written only when their
    // path is in `objectsShown`: nothing would show the others.
    void write(PackageWriter &writer,
        const std::function<void(const QString &path, const QString &mediaType)> &listed,
        const QSet<QString> &objectsShown) const;

private:
    bool isObject(const QString &unit) const;

    QMap<QString, PackageEntry> m_entries;
    QHash<QString, QString> m_mediaTypes;
};
