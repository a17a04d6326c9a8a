#pragma once

#include "archive/core/ClientId.h"
#include "merge/core/RunObserver.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

class BatchProgress;

// The substitution without a window: the equipment comes from the command
// line, whatever needs the user's attention becomes a warning line, and each
// copy done is a step of the progress.
class BatchView : public RunObserver
{
public:
    // `equipment`: client identifier -> equipment number (autoid), as
    // --equipment gives them. `progress` must outlive the view.
    BatchView(QMap<QString, QString> equipment, BatchProgress &progress);

    // The row named for the client on the command line, when the client
    // owns it; otherwise a warning, and the equipment fields stay empty.
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override;
    // Warns when the copy's client was not in the archive, and steps the
    // progress on.
    void copyDone(int done, int total, const Recipient &letter) override;

private:
    void warnOnce(const ClientId &clientId, const QString &text);

    QHash<ClientId, QString> m_equipment;
    BatchProgress &m_progress;
    QSet<ClientId> m_warned;
};
