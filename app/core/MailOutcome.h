#pragma once

#include "app/core/MailSending.h"
#include "archive/core/Recipient.h"
#include "merge/delivery/DeliveryEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What became of the letters of "Invio per e-mail", over its first run and
// the retries that follow, as its end shows it.
class MailOutcome
{
public:
    // `letters`: how many the dialog sends.
    explicit MailOutcome(qsizetype letters);

    // A run's result: a first run's replaces what was known; a retry's
    // replaces the fate of the letters it tried and keeps the others'.
    void take(const MailSending::Result &result, bool retry);

    const QList<DeliveryEntry> &entries() const { return m_entries; }
    const QList<Recipient> &unsendable() const { return m_unsendable; }

    // "Inviati 2, non inviati 1, senza indirizzo 1, indirizzo non valido 0,
    // da verificare 0"; "non inviati" counts refused and unmade letters too;
    // "; copia in Posta inviata non salvata per N" follows when some copies failed.
    // `byNumber`: "senza numero" and "numero non valido", for faxes.
    QString totals(bool byNumber = false) const;
    // One line per letter not sent: name, address, state and the reason.
    QStringList notSent() const;
    // Letters whose fate is not yet known or final (not sent, refused, not
    // reached): what "Riprova i non inviati" tries.
    bool anyLeft() const;
    // Whether a retry tries this letter (filled with its client row).
    std::function<bool(const Recipient &)> retried() const;

    // What sending again does with the letters an earlier run of the same
    // mailing settled, counted from their journal states (MailSending::begun):
    // sent (skipped), in doubt (not sent again); empty when none.
    static QString resuming(const QList<DeliveryEntry> &settled);

    // How the run in `result` ended, for the line under the progress bar.
    static QString ending(const MailSending::Result &result);

private:
    qsizetype m_letters;
    QList<DeliveryEntry> m_entries;
    QList<Recipient> m_unsendable;
};
