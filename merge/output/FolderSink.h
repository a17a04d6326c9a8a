#pragma once

#include "merge/output/LetterSink.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Letters kept one per file in a folder (plicora-merge --split), named by
// LetterFileName in the order of the run's list whatever order they finish
// in, each written whole or not at all.
class FolderSink : public LetterSink
{
public:
    struct Failure
    {
        Recipient letter;
        QString fileName;
        QString reason;
    };

    // Names every letter of `letters` now, with the extension `format`.
    FolderSink(QString folder, const QList<Recipient> &letters, const QString &format);

    void letterReady(const Recipient &letter, const QString &file) override;
    void letterFailed(const Recipient &letter, const QString &reason) override;

    qsizetype written() const { return m_written; }
    // The letters not written, in the order of the list.
    QList<Failure> failures() const;

private:
    using Key = QPair<ClientId, qint64>;
    static Key keyOf(const Recipient &letter) { return { letter.clientId, letter.autoid }; }

    QString m_folder;
    // A run holds one letter per client, or per client and equipment row.
    QHash<Key, qsizetype> m_index;
    QStringList m_names;
    QMap<qsizetype, Failure> m_failures;
    qsizetype m_written = 0;
};
