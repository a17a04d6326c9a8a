#include "merge/batch/BatchView.h"

#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/batch/BatchProgress.h"

#include <algorithm>

BatchView::BatchView(QMap<QString, QString> equipment, BatchProgress &progress)
    : m_equipment(std::move(equipment))
    , m_progress(progress)
{
}

void BatchView::setProgressText(const QString &text)
{
    m_clientFound = true;
    // The window's "Creazione Documento per <name>": the progress line shows the name.
    static const QString prefix = QStringLiteral("Creazione Documento per ");
    m_clientName = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

void BatchView::chooseEquipment()
{
    const QString clientId = ClientRecord.ID;
    const QString name = GetItemCliente(clientId).RagioneSociale;
    const auto chosen = m_equipment.constFind(clientId);
    if (chosen == m_equipment.constEnd()) {
        warnOnce(clientId,
            QStringLiteral("Attenzione: il cliente %1 (%2) ha più attrezzature; i campi dell'attrezzatura "
                           "restano vuoti (sceglierne una con --equipment %1=AUTOID)")
                .arg(clientId, name));
        return;
    }
    const QList<EquipmentEntry> rows = ListDatiAuto(clientId);
    const bool owned = std::any_of(rows.begin(), rows.end(),
        [&](const EquipmentEntry &row) { return QString::number(row.autoid) == chosen.value(); });
    if (!owned) {
        warnOnce(clientId,
            QStringLiteral("Attenzione: il cliente %1 (%2) non ha l'attrezzatura %3; i campi "
                           "dell'attrezzatura restano vuoti")
                .arg(clientId, name, chosen.value()));
        return;
    }
    EquipmentRecord = GetDatiAuto(clientId, chosen.value());
}

void BatchView::copyDone(const QString &clientId)
{
    if (!m_clientFound) {
        warnOnce(clientId,
            QStringLiteral("Attenzione: il cliente %1 non è nell'archivio; la sua copia "
                           "resta con i segnaposto")
                .arg(clientId));
    }
    m_progress.step(m_clientFound ? m_clientName : clientId);
    m_clientFound = false;
}

void BatchView::warnOnce(const QString &clientId, const QString &text)
{
    if (m_warned.contains(clientId))
        return;
    m_warned.insert(clientId);
    m_progress.warn(text);
}
