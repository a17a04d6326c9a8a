/*
 * Tells an SQLite file from a Jet or ACE one by the signature at its start; the overload taking a
 * path only reads those bytes and hands them to the other.
 */
#include "platform/database/ArchiveFormat.h"

#include <QFile>

ArchiveFormat detectArchiveFormat(const QByteArray &firstBytes)
{
    // Page 0 of every Jet (.mdb) and ACE (.accdb) file.
    static const QByteArray jetPrefix("\x00\x01\x00\x00", 4);
    static const QByteArray sqliteMagic("SQLite format 3\x00", 16);

    if (firstBytes.startsWith(sqliteMagic))
        return ArchiveFormat::Sqlite;
    if (firstBytes.startsWith(jetPrefix)) {
        // The engine name follows the four prefix bytes, at offsets 4 to 18.
        const QByteArray name = firstBytes.mid(4, 15);
        if (name == "Standard Jet DB" || name == "Standard ACE DB")
            return ArchiveFormat::Jet;
    }
    return ArchiveFormat::Unknown;
}

ArchiveFormat detectArchiveFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ArchiveFormat::Unknown;
    return detectArchiveFormat(file.read(archiveSignatureSize));
}
