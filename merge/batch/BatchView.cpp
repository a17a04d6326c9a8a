/*
 * Answers the merge run's questions from the command line and turns its events into terminal
 * output. chooseEquipment() looks up the piece named for a client, and copyDone() advances the
 * progress line; both report problems through warnOnce(), which keeps one shared record of the
 * clients already warned about.
 */
#include "merge/batch/BatchView.h"

#include "merge/batch/BatchProgress.h"

#include <algorithm>

BatchView::BatchView(QMap<QString, QString> equipment, BatchProgress &progress)
    : m_progress(progress)
{
    for (auto chosen = equipment.constBegin(); chosen != equipment.constEnd(); ++chosen)
        m_equipment.insert(ClientId(chosen.key()), chosen.value());
}

std::optional<EquipmentRecordData> BatchView::chooseEquipment(
    const Recipient &letter, const QList<EquipmentRow> &owned)
{
    const QString id = letter.clientId.text();
    const QString &name = letter.client.RagioneSociale;
    const auto chosen = m_equipment.constFind(letter.clientId);
    if (chosen == m_equipment.constEnd()) {
        warnOnce(letter.clientId,
            QStringLiteral("Attenzione: il cliente %1 (%2) ha più attrezzature; i campi dell'attrezzatura "
                           "restano vuoti (sceglierne una con --equipment %1=AUTOID)")
                .arg(id, name));
        return std::nullopt;
    }
    // Compared as text: autoid 7 matches "7" but not "07".
    const auto row = std::find_if(owned.begin(), owned.end(),
        [&](const EquipmentRow &row) { return QString::number(row.autoid) == chosen.value(); });
    if (row == owned.end()) {
        warnOnce(letter.clientId,
            QStringLiteral("Attenzione: il cliente %1 (%2) non ha l'attrezzatura %3; i campi "
                           "dell'attrezzatura restano vuoti")
                .arg(id, name, chosen.value()));
        return std::nullopt;
    }
    return row->record;
}

// The run's own counts are ignored, since BatchProgress keeps its own. Warning before stepping
// puts the message above the updated line.
void BatchView::copyDone(int, int, const Recipient &letter)
{
    if (!letter.isFilled()) {
        warnOnce(letter.clientId,
            QStringLiteral("Attenzione: il cliente %1 non è nell'archivio; la sua copia "
                           "resta con i segnaposto")
                .arg(letter.clientId.text()));
    }
    m_progress.step(letter.isFilled() ? letter.client.RagioneSociale : letter.clientId.text());
}

void BatchView::warnOnce(const ClientId &clientId, const QString &text)
{
    // One warning per client for the whole run, whatever its cause: a client with three letters is
    // mentioned once.
    if (m_warned.contains(clientId))
        return;
    m_warned.insert(clientId);
    m_progress.warn(text);
}
