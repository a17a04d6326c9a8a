/*
 * Packs named byte arrays into an OpenDocument zip through libzip. write adds the mimetype and a
 * generated manifest to the caller's parts, then hands everything to writeZip, which puts the
 * mimetype first.
 */
#include "tools/odtpack/OdtPack.h"

#include <QFile>
#include <zip.h>

namespace OdtPack {

QString mediaType(const QString &entryName)
{
    // A name without a dot comes back whole, so "mimetype" matches nothing below and gets the
    // general binary type.
    const QString suffix = entryName.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("xml"))
        return QStringLiteral("text/xml");
    if (suffix == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (suffix == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (suffix == QLatin1String("svg"))
        return QStringLiteral("image/svg+xml");
    return QStringLiteral("application/octet-stream");
}

// The "/" entry stands for the package itself and carries its type. Names are escaped because they
// go inside XML attributes.
QByteArray manifest(const QString &mimetype, const QStringList &entryNames)
{
    QString xml = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\n"
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" )"
        R"(manifest:version="1.3">)"
        "\n"
        R"( <manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="%1"/>)"
        "\n")
                      .arg(mimetype.toHtmlEscaped());
    // Both values go into one arg call, so a "%2" within a name is not taken for a placeholder.
    for (const QString &name : entryNames)
        xml += QStringLiteral(R"( <manifest:file-entry manifest:full-path="%1" manifest:media-type="%2"/>)"
                              "\n")
                   .arg(name.toHtmlEscaped(), mediaType(name));
    xml += QStringLiteral("</manifest:manifest>\n");
    return xml.toUtf8();
}

bool writeZip(const QString &path, const QMap<QString, QByteArray> &entries, const QString &first)
{
    const QByteArray fileName = QFile::encodeName(path);
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(fileName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    QStringList names = entries.keys();
    // The keys come sorted from the map; only `first` is moved, and a name not among them changes
    // nothing.
    if (!first.isEmpty() && names.removeOne(first))
        names.prepend(first);
    bool added = true;
    for (const QString &name : names) {
        // libzip reads the bytes only at zip_close: they stay in `entries` until then.
        const QByteArray &data = *entries.constFind(name);
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index
            = source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns a source only once it has been added, so after a failure it is freed
        // here.
        if (index < 0) {
            zip_source_free(source);
            added = false;
            break;
        }
        added = zip_set_file_compression(
                    archive, zip_uint64_t(index), name == first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0)
            == 0;
        if (!added)
            break;
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        QFile::remove(path);
        return false;
    }
    return true;
}

bool write(const QString &path, const QMap<QString, QByteArray> &parts, const QString &mimetype)
{
    const QString mimetypeEntry = QStringLiteral("mimetype");
    const QString manifestEntry = QStringLiteral("META-INF/manifest.xml");
    // Works on a copy, so that the manifest can be built from the caller's parts without the two
    // entries added here.
    QMap<QString, QByteArray> entries = parts;
    entries.insert(mimetypeEntry, mimetype.toUtf8());
    entries.insert(manifestEntry, manifest(mimetype, parts.keys()));
    return writeZip(path, entries, mimetypeEntry);
}

} // namespace OdtPack
