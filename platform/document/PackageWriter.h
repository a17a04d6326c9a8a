#pragma once

#include <QByteArray>
#include <QString>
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

    void add(const QString &name, QByteArray data, Compression compression);
    // Throws DocumentError; the target is replaced only once the new file is
    // complete.
    void save(const QString &path) const;

private:
    struct Entry
    {
        QString name;
        QByteArray data;
        Compression compression;
    };

    QByteArray archive() const;

    std::vector<Entry> m_entries;
};
