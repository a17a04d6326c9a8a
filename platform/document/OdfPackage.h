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
class OdfPackage
{
public:
    // Throws DocumentError (missing file, unreadable, not a zip archive).
    static std::shared_ptr<OdfPackage> read(const QString &path);
    ~OdfPackage();
    OdfPackage(const OdfPackage &) = delete;
    OdfPackage &operator=(const OdfPackage &) = delete;

    const QString &path() const { return m_path; }
    const QStringList &entryNames() const { return m_names; }
    bool hasEntry(const QString &name) const { return m_indexes.contains(name); }
    // Throws DocumentError when the entry is missing or damaged.
    QByteArray entry(const QString &name) const;
    // Names, sizes and checksums of every entry: equal for equal files.
    const QByteArray &fingerprint() const { return m_fingerprint; }

private:
    OdfPackage() = default;
    static std::shared_ptr<OdfPackage> index(const QString &path, QByteArray bytes);
    QByteArray unpack(const QString &name) const;

    QString m_path;
    QByteArray m_bytes;
    zip *m_zip = nullptr;
    QStringList m_names;
    QHash<QString, quint64> m_indexes;
    QByteArray m_fingerprint;
    mutable std::mutex m_mutex;
    mutable QHash<QString, QByteArray> m_unpacked;
};
