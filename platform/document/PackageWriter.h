#pragma once

#include "platform/document/OdfPackage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// Builds a zip archive in memory and writes it to disk atomically. Entries
// are written in the order they are added: an ODF package adds "mimetype"
// first, stored.
class PackageWriter
{
public:
    enum class Compression
    {
        Store,
        Deflate
    };

    // Text already deflated: pieces of raw deflate data (RFC 1951) that
    // make one stream when joined, of `size` bytes unpacked with CRC-32
    // `crc`. Written as it is, never packed again.
    struct Deflated
    {
        QList<QByteArray> pieces;
        qint64 size = 0;
        quint32 crc = 0;
    };

    void add(const QString &name, QByteArray data, Compression compression);
    void addDeflated(const QString &name, Deflated data);
    // An entry of a package that was read, copied as it is packed: never
    // unpacked, never packed again.
    void addCopy(const QString &name, std::shared_ptr<OdfPackage> package, const QString &entryName);
    // Throws DocumentError; the target is replaced only once the new file is
    // complete.
    void save(const QString &path) const;

private:
    struct Entry
    {
        QString name;
        QByteArray data;
        Compression compression;
        // Set for a copy of a package's entry.
        std::shared_ptr<OdfPackage> package;
        QString entryName;
        // Set for text already deflated.
        std::shared_ptr<Deflated> deflated;
    };

    QByteArray archive() const;

    std::vector<Entry> m_entries;
};
