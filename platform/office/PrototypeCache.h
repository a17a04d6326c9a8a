#pragma once

#include <QFileInfo>
#include <QString>

// Prototypes converted to ODF, kept by the identity of the file they came
// from (path, size, modification time): a changed file gets a new entry and
// its old one is removed.
class PrototypeCache
{
public:
    explicit PrototypeCache(QString folder);

    // Where the conversion of `prototype` as it is now belongs; the file
    // exists when it has been converted already.
    QString entryFor(const QFileInfo &prototype) const;

    // Removes the entries of the same prototype other than `entry`.
    void removeOtherEntries(const QString &entry) const;

    const QString &folder() const { return m_folder; }

private:
    static QString prefixOf(const QString &entry);

    QString m_folder;
};
