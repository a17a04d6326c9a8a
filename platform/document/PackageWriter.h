#pragma once

#include "platform/document/OdfPackage.h"

#include <QByteArray>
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

    // Text read in pieces as the archive is written, deflated then, so
    // that it is never whole in memory. open() may be called again to read
    // it from the start.
    class Stream
    {
    public:
        virtual ~Stream() = default;
        // The whole text's size in bytes.
        virtual qint64 size() const = 0;
        virtual void open() = 0;
        // Fills `data` with up to `length` next bytes; returns how many (0
        // at the end), or -1 when the text cannot be read.
        virtual qint64 read(char *data, qint64 length) = 0;
    };

    void add(const QString &name, QByteArray data, Compression compression);
    void addStream(const QString &name, std::shared_ptr<Stream> stream);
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
        // Set for text read as it is written.
        std::shared_ptr<Stream> stream;
    };

    QByteArray archive() const;

    std::vector<Entry> m_entries;
};
