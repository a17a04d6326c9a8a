/*
 * Keeps the latest known fate of the letters across a first run and its retries, and turns it into
 * the texts and the retry filter shown when a sending ends. take() feeds the entries; the totals,
 * the list of unsent letters, the retry test and the filter read them afterwards. The last two
 * share one rule for which states are final, so they agree on what remains to be tried. The two
 * static texts work from their arguments alone.
 */
#include "app/core/MailOutcome.h"

#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/DeliveryRun.h"

#include <QSet>
#include <algorithm>

namespace {

// Letters whose fate is known and final: a retry leaves them alone.
bool settled(const DeliveryEntry &entry)
{
    // Uncertain counts as final because the message may already have gone out, and a second
    // attempt could deliver it twice.
    const QString &state = entry.state;
    return state == DeliveryState::sent || state == DeliveryState::uncertain || DeliveryState::cannotGo(state)
        || state == DeliveryState::written;
}

} // namespace

MailOutcome::MailOutcome(qsizetype letters)
    : m_letters(letters)
{
}

void MailOutcome::take(const MailSending::Result &result, bool retry)
{
    if (!retry) {
        m_entries = result.entries;
        m_unsendable = result.unsendable;
        return;
    }
    // Matching by letterKey and overwriting in place keeps the order of the first run: with A sent
    // and B refused, a retry that sends B leaves A, B, both sent.
    for (const DeliveryEntry &entry : result.entries) {
        const auto earlier = std::find_if(m_entries.begin(), m_entries.end(),
            [&](const DeliveryEntry &kept) { return kept.letterKey == entry.letterKey; });
        if (earlier != m_entries.end())
            *earlier = entry;
        else
            m_entries.append(entry);
    }
    for (const Recipient &letter : result.unsendable) {
        if (!m_unsendable.contains(letter))
            m_unsendable.append(letter);
    }
}

QString MailOutcome::totals(bool byNumber) const
{
    const auto count = [this](const QString &state) { return DeliveryReport::count(m_entries, state); };
    const QString totals
        = QStringLiteral("Inviati %1, non inviati %2, %3 %4, %5 %6, da verificare %7")
              .arg(count(DeliveryState::sent))
              .arg(count(DeliveryState::notSent) + count(DeliveryState::refused)
                  + count(DeliveryState::notMade))
              .arg(byNumber ? DeliveryState::noNumber : DeliveryState::noAddress)
              .arg(count(byNumber ? DeliveryState::noNumber : DeliveryState::noAddress))
              .arg(byNumber ? DeliveryState::invalidNumber : DeliveryState::invalidAddress)
              .arg(count(byNumber ? DeliveryState::invalidNumber : DeliveryState::invalidAddress))
              .arg(count(DeliveryState::uncertain));
    // A sent entry with a non-empty sentCopy is one whose copy was not saved; the letter itself
    // still counts as sent above.
    const auto noCopy = std::count_if(m_entries.cbegin(), m_entries.cend(), [](const DeliveryEntry &entry) {
        return entry.state == DeliveryState::sent && !entry.sentCopy.isEmpty();
    });
    if (noCopy == 0)
        return totals;
    return totals + QStringLiteral("; copia in Posta inviata non salvata per %1").arg(noCopy);
}

QStringList MailOutcome::notSent() const
{
    QStringList lines;
    for (const DeliveryEntry &entry : m_entries) {
        // Only sent letters are skipped, so those in doubt are listed too.
        if (entry.state == DeliveryState::sent)
            continue;
        const QString address
            = entry.address.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(entry.address);
        const QString reply = entry.reply.isEmpty() ? QString() : QStringLiteral(": %1").arg(entry.reply);
        lines.append(QStringLiteral("%1%2 - %3%4").arg(entry.clientName, address, entry.state, reply));
    }
    return lines;
}

bool MailOutcome::anyLeft() const
{
    // Letters without an entry count as left: of 5 letters with 3 settled and 1 refused, 3 < 5
    // gives true.
    return std::count_if(m_entries.cbegin(), m_entries.cend(), settled) < m_letters;
}

std::function<bool(const Recipient &)> MailOutcome::retried() const
{
    QSet<QString> done;
    for (const DeliveryEntry &entry : m_entries) {
        if (settled(entry))
            done.insert(entry.letterKey);
    }
    // The set is captured by value, so the filter stays as it was when made, whatever take() does
    // later, and does not depend on this object.
    return [done](const Recipient &letter) { return !done.contains(letter.key().text()); };
}

QString MailOutcome::resuming(const QList<DeliveryEntry> &settled)
{
    qsizetype sent = 0;
    qsizetype inDoubt = 0;
    QDateTime latest;
    for (const DeliveryEntry &entry : settled) {
        if (!entry.earlier)
            continue;
        if (entry.state == DeliveryState::sent) {
            ++sent;
            // The date starts out invalid, which lets the first sent entry in; after that only a
            // later time replaces it.
            if (!latest.isValid() || entry.time > latest)
                latest = entry.time;
        } else if (entry.state == DeliveryState::uncertain) {
            ++inDoubt;
        }
    }
    QStringList note;
    if (sent > 0)
        note.append(DeliveryRun::alreadySentText(sent, latest));
    if (inDoubt > 0)
        note.append(
            QStringLiteral("%1 lettere da verificare (invio interrotto a metà) non saranno inviate di "
                           "nuovo.")
                .arg(inDoubt));
    return note.join(QLatin1Char(' '));
}

QString MailOutcome::ending(const MailSending::Result &result)
{
    QStringList ended;
    // The delivery's own reasons already say that the run ended.
    if (result.failure.startsWith(QLatin1String("Invio ")))
        ended.append(result.failure);
    else if (!result.failure.isEmpty())
        ended.append(QStringLiteral("Invio fermato: %1").arg(result.failure));
    else if (result.interrupted)
        ended.append(QStringLiteral("Invio interrotto."));
    // When the user stops a run with 2 of 5 letters unreached, the text is "Invio interrotto."
    // and, on a second line, the count of 2.
    if (result.notReached > 0)
        ended.append(QStringLiteral("%1 lettere non sono state inviate: inviare di nuovo per completare.")
                         .arg(result.notReached));
    return ended.isEmpty() ? QStringLiteral("Invio terminato.") : ended.join(QLatin1Char('\n'));
}
