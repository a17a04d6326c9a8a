#pragma once

#include <QFileInfo>
#include <QString>

// Prototypes converted to ODF, kept by the content of the file they came
// from (a SHA-256 of its bytes), so an edit is always seen, however little
// the file's size or time changed. Entries of one prototype path share a
// prefix: a new entry replaces the old ones.
class PrototypeCache
{
public:
    explicit PrototypeCache(QString folder);

    // Where the conversion of `prototype` as it is now belongs; the file
    // exists when it has been converted already. Empty when the prototype
    // cannot be read.
    QString entryFor(const QFileInfo &prototype) const;

    // Whether an entry is a whole ODF text package (a crash or a full disk
    // can leave one empty or cut short).
    static bool isUsable(const QString &entry);

    // Removes the entries of the same prototype other than `entry`.
    void removeOtherEntries(const QString &entry) const;

    const QString &folder() const { return m_folder; }

private:
    static QString prefixOf(const QString &entry);

    QString m_folder;
};
