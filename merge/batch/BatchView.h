#pragma once

#include "archive/core/RecipientSelection.h"
#include "merge/core/RunObserver.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class Archive;
class BatchProgress;

// The substitution without a window: the equipment comes from the command
// line, whatever needs the user's attention becomes a warning line, and each
// copy done is a step of the progress.
class BatchView : public RunObserver
{
public:
    // `archive` and `progress` must outlive the view.
    BatchView(const Archive &archive, QMap<QString, QString> equipment, BatchProgress &progress);

    // The letters about to be filled, in order: a letter with its
    // equipment row chosen in advance is filled with that row.
    void setLetters(const QList<Recipient> &letters);

    std::optional<EquipmentRecordData> chooseEquipment(const QString &clientId) override;
    // Warns when the copy's client was not in the archive, and steps the
    // progress on.
    void copyDone(
        int done, int total, const QString &clientId, const std::optional<QString> &clientName) override;

    // Warns once about the clients with several pieces of equipment and
    // none chosen: one line names them all (a large run has hundreds).
    void finish();

private:
    void warnOnce(const QString &clientId, const QString &text);

    const Archive &m_archive;
    QMap<QString, QString> m_equipment;
    BatchProgress &m_progress;
    QSet<QString> m_warned;
    QStringList m_unchosen; // "ID (name)", in the order met
    QList<Recipient> m_letters;
    qsizetype m_next = 0;
};
