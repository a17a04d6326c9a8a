/*
 * Keeps the pictures and embedded objects of a document by path, merges those of other documents
 * and writes them all to a package. Files are handled in units, a single picture or an object's
 * whole folder, so that the files of one object are renamed and copied together. An entry either
 * points into the package it came from or holds its own bytes, and write() treats the two
 * differently. Media types are kept apart from the entries, since folders have one too, under a
 * key ending in a slash.
 */
#include "platform/document/DocumentResources.h"

#include "platform/document/PackageWriter.h"

#include <QSet>
#include <QStringList>

namespace {

// Parts of the package that describe the document as a whole; everything
// else (pictures, embedded objects) travels with the text.
bool isPackagePart(const QString &name)
{
    static const QSet<QString> parts { "mimetype", "content.xml", "styles.xml", "meta.xml", "settings.xml",
        "manifest.rdf", "layout-cache" };
    return parts.contains(name) || name.startsWith(QLatin1String("META-INF/"))
        || name.startsWith(QLatin1String("Thumbnails/"))
        || name.startsWith(QLatin1String("Configurations2/"));
}

// What a reference in the text names: a picture file, or an embedded
// object's whole folder.
QString resourceUnit(const QString &path)
{
    // "Pictures/a.png" is its own unit, "Object 1/content.xml" belongs to "Object 1", and
    // "ObjectReplacements/Object 1" is again its own unit, apart from the object it pictures.
    if (path.startsWith(QLatin1String("Pictures/")) || path.startsWith(QLatin1String("media/")))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    const QString folder = path.left(slash);
    return folder == QLatin1String("ObjectReplacements") ? path : folder;
}

// Puts a number before the suffix, from 2 up until the name is free: "Pictures/a.png" gives
// "Pictures/a_2.png" and "Object 1" gives "Object 1_2". A dot in a folder's name or at the start
// of the file's name does not begin a suffix.
QString freshUnit(const QString &unit, const QSet<QString> &taken)
{
    const qsizetype slash = unit.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = unit.lastIndexOf(QLatin1Char('.'));
    const bool hasSuffix = dot > slash + 1;
    const QString stem = hasSuffix ? unit.left(dot) : unit;
    const QString suffix = hasSuffix ? unit.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!taken.contains(candidate))
            return candidate;
    }
}

// For files a manifest did not list.
QString mediaTypeOf(const QString &name)
{
    static const QHash<QString, QString> types { { "png", "image/png" }, { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" }, { "gif", "image/gif" }, { "svg", "image/svg+xml" }, { "xml", "text/xml" } };
    // An unknown suffix gives an empty media type.
    return types.value(name.section(QLatin1Char('.'), -1).toLower());
}

} // namespace

void DocumentResources::addPackageEntries(const std::shared_ptr<OdfPackage> &package)
{
    for (const QString &name : package->entryNames()) {
        // Names ending in a slash are folders and hold no content of their own.
        if (!isPackagePart(name) && !name.endsWith(QLatin1Char('/')))
            m_entries.insert(name, PackageEntry { package, name, {} });
    }
}

void DocumentResources::setMediaType(const QString &path, const QString &mediaType)
{
    m_mediaTypes.insert(path, mediaType);
}

void DocumentResources::addPicture(const QString &path, const QByteArray &bytes, const QString &mediaType)
{
    // Without a package, the entry carries the bytes itself.
    m_entries.insert(path, PackageEntry { {}, path, bytes });
    m_mediaTypes.insert(path, mediaType);
}

StyleImport::Renames DocumentResources::import(const DocumentResources &source)
{
    StyleImport::Renames renames;
    QMap<QString, QStringList> units;
    for (auto it = source.m_entries.constBegin(); it != source.m_entries.constEnd(); ++it)
        units[resourceUnit(it.key())].append(it.key());
    QSet<QString> taken;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        taken.insert(it.key());
        // Both file paths and units count as taken, so a new name meets neither a file nor an
        // object's folder.
        taken.insert(resourceUnit(it.key()));
    }

    for (auto unit = units.constBegin(); unit != units.constEnd(); ++unit) {
        bool present = false;
        bool same = true;
        for (const QString &name : unit.value()) {
            const auto existing = m_entries.constFind(name);
            if (existing == m_entries.constEnd()) {
                same = false;
            } else {
                present = true;
                same = same && existing->sameContent(source.m_entries.value(name));
            }
        }
        // A unit is shared only if each of its files is here with the same content. One missing or
        // different file beside a present one moves the whole unit aside.
        if (present && same)
            continue;
        QString target = unit.key();
        if (present) {
            // Another picture of the same name: this one moves aside.
            target = freshUnit(unit.key(), taken);
            renames.insert(unit.key(), target);
        }
        taken.insert(target);
        for (const QString &name : unit.value()) {
            const QString renamed = target + name.mid(unit.key().size());
            // Files brought in count as present for the units that follow. If "a.png" has become
            // "a_2.png" and the source has a different "a_2.png" of its own, that one becomes
            // "a_2_2.png", and both renames are returned.
            m_entries.insert(renamed, source.m_entries.value(name));
            taken.insert(renamed);
            if (source.m_mediaTypes.contains(name))
                m_mediaTypes.insert(renamed, source.m_mediaTypes.value(name));
        }
        // The folder's media type has no entry of its own in the loop above, so it is carried over
        // separately.
        const QString folder = unit.key() + QLatin1Char('/');
        if (source.m_mediaTypes.contains(folder))
            m_mediaTypes.insert(target + QLatin1Char('/'), source.m_mediaTypes.value(folder));
    }
    return renames;
}

QString DocumentResources::copyObject(const QString &unit)
{
    QSet<QString> taken;
    QStringList names;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const QString owner = resourceUnit(it.key());
        taken.insert(it.key());
        taken.insert(owner);
        // The names are gathered first, because the copies go into the same map that is being
        // walked here.
        if (owner == unit)
            names.append(it.key());
    }
    // With no files under this name there is nothing to copy, and the reference keeps its old
    // name.
    if (names.isEmpty())
        return unit;
    const QString target = freshUnit(unit, taken);
    for (const QString &name : names) {
        // Only the unit's part of the path changes: "Object 1/content.xml" becomes "Object
        // 1_2/content.xml".
        const QString renamed = target + name.mid(unit.size());
        m_entries.insert(renamed, m_entries.value(name));
        if (m_mediaTypes.contains(name))
            m_mediaTypes.insert(renamed, m_mediaTypes.value(name));
    }
    const QString folder = unit + QLatin1Char('/');
    if (m_mediaTypes.contains(folder))
        m_mediaTypes.insert(target + QLatin1Char('/'), m_mediaTypes.value(folder));
    return target;
}

bool DocumentResources::isObject(const QString &unit) const
{
    // An embedded object is known by its folder's media type. Plain pictures match neither test,
    // so write() does not leave them out.
    return unit.startsWith(QLatin1String("ObjectReplacements/"))
        || m_mediaTypes.value(unit + QLatin1Char('/'))
               .startsWith(QLatin1String("application/vnd.oasis.opendocument."));
}

void DocumentResources::write(PackageWriter &writer,
    const std::function<void(const QString &path, const QString &mediaType)> &listed,
    const QSet<QString> &objectsShown) const
{
    QSet<QString> folders;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        const QString unit = resourceUnit(it.key());
        if (!objectsShown.contains(unit) && isObject(unit))
            continue;
        const QString &name = it.key();
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : name.left(slash + 1);
        // A folder is listed once, ahead of the first of its files that is written.
        if (!folder.isEmpty() && m_mediaTypes.contains(folder) && !folders.contains(folder)) {
            folders.insert(folder);
            listed(folder, m_mediaTypes.value(folder));
        }
        const QString mediaType = m_mediaTypes.contains(name) ? m_mediaTypes.value(name) : mediaTypeOf(name);
        listed(name, mediaType);
        if (it->package) {
            // A renamed file is still found in its package under the old name, which the entry
            // keeps.
            writer.addCopy(name, it->package, it->name);
            continue;
        }
        // These picture formats are compressed already, so deflating them again would gain next to
        // nothing.
        const bool compressed = mediaType == QLatin1String("image/png")
            || mediaType == QLatin1String("image/jpeg") || mediaType == QLatin1String("image/gif");
        writer.add(name, it->data(),
            compressed ? PackageWriter::Compression::Store : PackageWriter::Compression::Deflate);
    }
}
