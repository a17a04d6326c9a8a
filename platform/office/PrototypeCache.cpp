#include "platform/office/PrototypeCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

PrototypeCache::PrototypeCache(QString folder)
    : m_folder(std::move(folder))
{
}

QString PrototypeCache::entryFor(const QFileInfo &prototype) const
{
    const QString canonical = prototype.canonicalFilePath();
    const QByteArray path = (canonical.isEmpty() ? prototype.absoluteFilePath() : canonical).toUtf8();
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(20));
    return QStringLiteral("%1/%2-%3-%4.odt")
        .arg(m_folder, key)
        .arg(prototype.size())
        .arg(prototype.lastModified().toMSecsSinceEpoch());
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
    return entry.section(QLatin1Char('-'), 0, 0);
}
