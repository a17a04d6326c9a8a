#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

struct zip;

// The entries of an ODF package, read from a copy of the file's bytes: the
// file itself is read once and closed at once, never locked or written.
// Entries are unpacked on demand. A run reads the same prototype for every
// letter: a file whose bytes are those of a package read just before gets
// that package back, already indexed and unpacked.
//
// A package is refused when its XML would unpack to more than MaxXmlSize
// in all; entries whose names climb out of the package ("..", a leading
// "/") are left out, as if they were not there. Pictures and other files
// are never unpacked to be written again: they are copied as they are
// packed (see PackageWriter::addCopy).
class OdfPackage
{
public:
    static constexpr quint64 MaxXmlSize = quint64(256) << 20;

    // Throws DocumentError (missing file, unreadable, not a zip archive,
    // too large once unpacked).
    static std::shared_ptr<OdfPackage> read(const QString &path);
    ~OdfPackage();
    OdfPackage(const OdfPackage &) = delete;
    OdfPackage &operator=(const OdfPackage &) = delete;

    const QString &path() const { return m_path; }
    const QStringList &entryNames() const { return m_names; }
    bool hasEntry(const QString &name) const { return m_indexes.contains(name); }
    // Throws DocumentError when the entry is missing or damaged.
    QByteArray entry(const QString &name) const;
    // Whether two entries hold the same bytes, unpacking them only when
    // their packed forms differ and they are small.
    static bool sameEntry(
        const OdfPackage &a, const QString &aName, const OdfPackage &b, const QString &bName);

    // For PackageWriter: a reader of its own over the package's bytes, to be
    // discarded by the caller, and the index of an entry in it (-1: none).
    zip *openReader() const;
    qint64 indexOf(const QString &name) const { return qint64(m_indexes.value(name, quint64(-1))); }

    // Names, sizes and checksums of every entry: equal for equal files.
    const QByteArray &fingerprint() const { return m_fingerprint; }

private:
    OdfPackage() = default;
    static std::shared_ptr<OdfPackage> index(const QString &path, QByteArray bytes);
    QByteArray unpack(const QString &name) const;
    QByteArray packed(const QString &name) const;

    QString m_path;
    QByteArray m_bytes;
    zip *m_zip = nullptr;
    QStringList m_names;
    QHash<QString, quint64> m_indexes;
    QByteArray m_fingerprint;
    mutable std::mutex m_mutex;
    mutable QHash<QString, QByteArray> m_unpacked;
};
