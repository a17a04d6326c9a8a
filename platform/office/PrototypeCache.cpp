/*
 * Names, checks and prunes cached .odt files. entryFor builds the name from a hash of the
 * prototype's path and a hash of its bytes, so an edited prototype gets a new name under its old
 * prefix. isUsable looks inside such a file as a zip package, and removeOtherEntries finds the
 * outdated siblings by the prefix.
 */
#include "platform/office/PrototypeCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <zip.h>

PrototypeCache::PrototypeCache(QString folder)
    : m_folder(std::move(folder))
{
}

QString PrototypeCache::entryFor(const QFileInfo &prototype) const
{
    const QString canonical = prototype.canonicalFilePath();
    // The canonical path gives symlinks to one prototype the same key; it is empty for a missing
    // file, hence the absolute path instead.
    const QByteArray path = (canonical.isEmpty() ? prototype.absoluteFilePath() : canonical).toUtf8();
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(20));

    QFile file(prototype.absoluteFilePath());
    QCryptographicHash content(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !content.addData(&file))
        return {};
    return QStringLiteral("%1/%2-%3.odt").arg(m_folder, key, QString::fromLatin1(content.result().toHex()));
}

bool PrototypeCache::isUsable(const QString &entry)
{
    int error = 0;
    zip_t *package = zip_open(QFile::encodeName(entry).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!package)
        return false;
    // A text document, not a web page or a spreadsheet.
    static const QByteArray textMimeType("application/vnd.oasis.opendocument.text");
    // One byte more than the 39 expected: a longer type, such as the one ending in
    // "text-template", reads 40 and fails the length test below.
    QByteArray mimeType(textMimeType.size() + 1, '\0');
    bool usable = false;
    if (zip_file_t *file = zip_fopen(package, "mimetype", 0)) {
        const zip_int64_t read = zip_fread(file, mimeType.data(), zip_uint64_t(mimeType.size()));
        zip_fclose(file);
        usable = read == textMimeType.size() && mimeType.startsWith(textMimeType)
            && zip_name_locate(package, "content.xml", 0) >= 0;
    }
    zip_discard(package);
    return usable;
}

void PrototypeCache::removeOtherEntries(const QString &entry) const
{
    const QFileInfo kept(entry);
    const QDir folder(m_folder);
    const QStringList siblings
        = folder.entryList({ prefixOf(kept.fileName()) + QStringLiteral("-*.odt") }, QDir::Files);
    for (const QString &name : siblings) {
        if (name != kept.fileName())
            QFile::remove(folder.filePath(name));
    }
}

QString PrototypeCache::prefixOf(const QString &entry)
{
    // Both hashes are hexadecimal, so the first dash ends the path's key.
    return entry.section(QLatin1Char('-'), 0, 0);
}
