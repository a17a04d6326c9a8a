#include "merge/batch/BatchView.h"

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/batch/BatchProgress.h"

#include <algorithm>

BatchView::BatchView(const Archive &archive, QMap<QString, QString> equipment, BatchProgress &progress)
    : m_archive(archive)
    , m_equipment(std::move(equipment))
    , m_progress(progress)
{
}

void BatchView::setLetters(const QList<Recipient> &letters)
{
    m_letters = letters;
    m_next = 0;
}

std::optional<EquipmentRecordData> BatchView::chooseEquipment(const QString &clientId)
{
    if (m_next < m_letters.size() && m_letters.at(m_next).hasEquipment())
        return GetDatiAuto(m_archive, clientId, QString::number(m_letters.at(m_next).autoid));
    const QString name = GetItemCliente(m_archive, clientId).RagioneSociale;
    const auto chosen = m_equipment.constFind(clientId);
    if (chosen == m_equipment.constEnd()) {
        if (!m_warned.contains(clientId)) {
            m_warned.insert(clientId);
            m_unchosen.append(QStringLiteral("%1 (%2)").arg(clientId, name));
        }
        return std::nullopt;
    }
    const QList<EquipmentEntry> rows = ListDatiAuto(m_archive, clientId);
    const bool owned = std::any_of(rows.begin(), rows.end(),
        [&](const EquipmentEntry &row) { return QString::number(row.autoid) == chosen.value(); });
    if (!owned) {
        warnOnce(clientId,
            QStringLiteral("Attenzione: il cliente %1 (%2) non ha l'attrezzatura %3; i campi "
                           "dell'attrezzatura restano vuoti")
                .arg(clientId, name, chosen.value()));
        return std::nullopt;
    }
    return GetDatiAuto(m_archive, clientId, chosen.value());
}

void BatchView::copyDone(int, int, const QString &clientId, const std::optional<QString> &clientName)
{
    ++m_next;
    if (!clientName) {
        warnOnce(clientId,
            QStringLiteral("Attenzione: il cliente %1 non è nell'archivio; la sua copia "
                           "resta con i segnaposto")
                .arg(clientId));
    }
    m_progress.step(clientName.value_or(clientId));
}

void BatchView::warnOnce(const QString &clientId, const QString &text)
{
    if (m_warned.contains(clientId))
        return;
    m_warned.insert(clientId);
    m_progress.warn(text);
}

void BatchView::finish()
{
    if (m_unchosen.size() == 1) {
        const QString client = m_unchosen.first();
        m_progress.warn(
            QStringLiteral("Attenzione: il cliente %1 ha più attrezzature; i campi dell'attrezzatura "
                           "restano vuoti (sceglierne una con --equipment %2=AUTOID)")
                .arg(client, client.section(QLatin1Char(' '), 0, 0)));
    } else if (m_unchosen.size() > 1) {
        m_progress.warn(
            QStringLiteral("Attenzione: %1 clienti hanno più attrezzature; i campi dell'attrezzatura "
                           "restano vuoti (sceglierne una con --equipment ID=AUTOID): %2")
                .arg(m_unchosen.size())
                .arg(m_unchosen.join(QStringLiteral(", "))));
    }
    m_unchosen.clear();
}
