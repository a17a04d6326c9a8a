/*
 * Turns pictures that draw:image elements link from a folder on disk into pictures of the package.
 * For such an element, embed passes the link through linkedFile, which gives a local path, then
 * readPicture, which checks place, size and content, and imageType, whose answer also picks the
 * entry's suffix. A step that fails gives an empty value, and the link stays as it was.
 * mayLinkPictures stands apart: it scans raw XML text, so it can run before there is a tree to
 * give to embed.
 */
#include "platform/document/LinkedPictures.h"

#include "platform/document/DocumentResources.h"
#include "platform/document/ExternalLinks.h"
#include "platform/document/OdfXml.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace LinkedPictures {

namespace {

// The file a relative link names, resolved against the package as a
// folder; empty for an absolute path or URL.
QString linkedFile(const QString &href, const QString &packagePath)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (href.isEmpty() || href.startsWith(QLatin1Char('/')) || href.startsWith(QLatin1Char('\\'))
        || scheme.match(href).hasMatch())
        return {};
    // The closing slash makes the package the last folder of the base: from "/a/letter.odt/",
    // "../logo.png" leads to "/a/logo.png"; without it the same link would lead to "/logo.png".
    const QUrl package = QUrl::fromLocalFile(packagePath + QLatin1Char('/'));
    const QUrl target = package.resolved(QUrl(href));
    return target.isLocalFile() ? target.toLocalFile() : QString();
}

// Must know each type that imageType returns: for a missing one the entry's name would end in a
// bare dot.
QString suffixFor(const QString &mediaType)
{
    static const QHash<QString, QString> suffixes { { "image/png", "png" }, { "image/jpeg", "jpg" },
        { "image/gif", "gif" }, { "image/bmp", "bmp" }, { "image/tiff", "tif" }, { "image/webp", "webp" } };
    return suffixes.value(mediaType);
}

// The picture's bytes when the file lies inside `canonicalFolder` and is an
// image no larger than MaxSize; empty otherwise.
QByteArray readPicture(const QString &path, const QString &canonicalFolder)
{
    // The canonical path has ".." and symbolic links resolved, and is empty when the file does not
    // exist. The slash added to the folder keeps "/a/logos2/x.png" from passing as inside
    // "/a/logos".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + QLatin1Char('/')))
        return {};
    QFile file(canonical);
    if (!QFileInfo(canonical).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > MaxSize)
        return {};
    // No more than the limit, should the file grow meanwhile.
    QByteArray bytes = file.read(MaxSize + 1);
    // The one byte read beyond the limit shows that the file grew past it: such a picture is
    // refused, not cut short.
    if (bytes.size() > MaxSize || imageType(bytes).isEmpty())
        return {};
    return bytes;
}

} // namespace

bool mayLinkPictures(const QByteArray &xml)
{
    static const QByteArray element("<draw:image");
    static const QByteArray link("xlink:href=");
    for (qsizetype at = xml.indexOf(element); at >= 0; at = xml.indexOf(element, at + element.size())) {
        qsizetype end = xml.indexOf('>', at);
        if (end < 0)
            end = xml.size();
        // Within the element's own tag: a hostile document may hold many.
        const qsizetype inTag = QByteArrayView(xml.constData() + at, end - at).indexOf(link);
        const qsizetype href = inTag < 0 ? -1 : at + inTag;
        if (href < 0 || href + link.size() >= end)
            continue;
        // The value up to its closing quote, whichever quote opens it.
        const qsizetype start = href + link.size() + 1;
        // The value starts after the opening quote, so the character before it is the quote to
        // look for; with no closing quote, the rest of the tag is taken.
        const QByteArrayView value(xml.constData() + start, end - start);
        const qsizetype close = value.indexOf(xml.at(start - 1));
        if (!ExternalLinks::isInsidePackage(QString::fromUtf8(close < 0 ? value : value.first(close))))
            return true;
    }
    return false;
}

QString imageType(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (head.startsWith("BM") && head.size() > 26)
        return QStringLiteral("image/bmp");
    // The length is given because the signature holds a zero byte, at which a plain C string would
    // end.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("image/tiff");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

QStringList embed(
    pugi::xml_node root, const QString &packagePath, const QString &folder, DocumentResources &resources)
{
    QStringList embedded;
    // Without a canonical folder the prefix tested in readPicture would be a bare "/", which fits
    // absolute paths everywhere.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return embedded;
    // Each file read once, however many frames show it.
    QHash<QString, QString> entries;
    OdfXml::forEachElement(root, [&](pugi::xml_node element) {
        if (!OdfXml::is(element, "draw:image"))
            return;
        pugi::xml_attribute href = element.attribute("xlink:href");
        const QString path = linkedFile(QString::fromUtf8(href.value()), packagePath);
        if (path.isEmpty())
            return;
        // A path that gave no picture is kept too, with an empty name, so it is not read again for
        // the next frame.
        auto entry = entries.find(path);
        if (entry == entries.end()) {
            const QByteArray bytes = readPicture(path, canonicalFolder);
            QString name;
            if (!bytes.isEmpty()) {
                const QString mediaType = imageType(bytes);
                // The name comes from the content, so the same picture under two paths gets one
                // entry and is listed once.
                name = QStringLiteral("Pictures/")
                    + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())
                    + QLatin1Char('.') + suffixFor(mediaType);
                resources.addPicture(name, bytes, mediaType);
                if (!embedded.contains(name))
                    embedded.append(name);
            }
            entry = entries.insert(path, name);
        }
        if (entry->isEmpty())
            return;
        href.set_value(entry->toUtf8().constData());
        // The picture is the package's now.
        OdfXml::setAttribute(element, "xlink:show", QStringLiteral("embed"));
    });
    return embedded;
}

} // namespace LinkedPictures
