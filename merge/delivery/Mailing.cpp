/*
 * Computes the SHA-256 keys by which a mailing is recognised again. The prototype is reduced to a
 * digest of its meaningful content, and key then hashes that digest with the channel and its
 * texts.
 */
#include "merge/delivery/Mailing.h"

#include "platform/core/DescribedError.h"
#include "platform/document/OdfPackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Written anew by every save, whatever the content.
bool rewrittenBySave(const QString &entry)
{
    static const QStringList exact { QStringLiteral("meta.xml"), QStringLiteral("settings.xml"),
        QStringLiteral("META-INF/manifest.xml"), QStringLiteral("mimetype") };
    static const QStringList folders { QStringLiteral("Thumbnails/"), QStringLiteral("Configurations2/"),
        QStringLiteral("docProps/") };
    return exact.contains(entry) || std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
        // The last test drops folder entries, whose names end in a slash.
        return entry.startsWith(folder);
    }) || entry.endsWith(QLatin1Char('/'));
}

void addField(QCryptographicHash &hash, const QByteArray &bytes)
{
    // The length goes first so that field borders count: "ab","c" is hashed as 2:ab1:c, but
    // "a","bc" as 1:a2:bc.
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

} // namespace

Mailing Mailing::of(const QString &channel, const QString &prototypePath, const QStringList &texts)
{
    // The file name is kept beside the digest but does not enter the key, so renaming a prototype
    // leaves the key as it was.
    return { channel, QFileInfo(prototypePath).fileName(), digestOf(prototypePath), texts };
}

QString Mailing::digestOf(const QString &prototypePath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        const std::shared_ptr<OdfPackage> package = OdfPackage::read(prototypePath);
        QStringList names = package->entryNames();
        // Sorted so that the order of entries inside the zip does not matter.
        names.sort();
        hash.addData("zip");
        for (const QString &name : std::as_const(names)) {
            if (rewrittenBySave(name))
                continue;
            addField(hash, name.toUtf8());
            addField(hash, QCryptographicHash::hash(package->entry(name), QCryptographicHash::Sha256));
        }
        return QString::fromLatin1(hash.result().toHex());
    } catch (const DescribedError &) {
        // Not a package (a Word 97 .doc): its bytes.
    }
    QFile file(prototypePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    hash.addData("file");
    // A read that fails midway gives an empty digest, not one of half the file.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString Mailing::key() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // This leading text is part of every key; changing it makes all keys differ from those made
    // before.
    addField(hash, "mailing 2");
    addField(hash, channel.toUtf8());
    addField(hash, prototypeDigest.toUtf8());
    for (const QString &text : texts)
        addField(hash, text.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}
