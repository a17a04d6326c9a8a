/*
 * Takes filled letters one at a time through a channel and turns each into an entry with a state
 * and a reason. deliver() asks the journal for an earlier outcome, then the channel for a
 * destination and a parcel, claims the letter in the journal, hands it over with pauses and
 * retries, and records the result. Between letters m_stopReason carries why the run should stop,
 * m_lastHandover the moment to pace from, and m_lastTemporaryCode the last passing refusal. A dry
 * run writes the parcel to a folder instead and leaves the journal alone.
 */
#include "merge/delivery/Delivery.h"

#include "merge/core/LetterFileName.h"
#include "merge/delivery/DeliveryJournal.h"
#include "platform/core/Clock.h"
#include "platform/core/Logging.h"
#include "platform/core/SafeWrite.h"
#include "platform/mail/SendOutcome.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace {

// A crafted archive value travels into the journal and the report only as
// one line, without control characters.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    // A control character becomes a blank and is not dropped, so words on two lines stay apart: A,
    // a line break and B give "A B" once simplified() has merged the blanks.
    for (const QChar c : text)
        line.append(c.category() == QChar::Other_Control ? QLatin1Char(' ') : c);
    return line.simplified();
}

bool isTransient(const SendOutcome &outcome)
{
    using Kind = SendOutcome::Kind;
    // The outcomes after which the same parcel may be handed over again. InDoubt is not among
    // them, since that letter may have arrived.
    return outcome.kind == Kind::Temporary || outcome.kind == Kind::Dropped
        || outcome.kind == Kind::Unreachable;
}

// How long a server asks to be left alone ("try again in 60 seconds",
// "riprovare tra 5 minuti"), or nothing when it does not say.
std::optional<std::chrono::milliseconds> askedWait(const QString &reply)
{
    // The closing word boundary makes the unit a whole word, so "5 servers" gives nothing. The
    // first number with a unit counts.
    static const QRegularExpression asked(
        QStringLiteral("(\\d{1,5})\\s*(s|sec|secs|second|seconds|secondi|min|"
                       "mins|minute|minutes|minuti)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = asked.match(reply);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 number = match.captured(1).toLongLong();
    const bool minutes = match.captured(2).startsWith(QLatin1String("min"), Qt::CaseInsensitive);
    // "60 seconds" gives 60000 ms and "5 minuti" 300000. Five digits of minutes come to almost
    // 6000000000 ms, more than 32 bits hold, so the product is taken in qint64.
    return std::chrono::milliseconds(number * (minutes ? 60000 : 1000));
}

QString refusalsText(const QList<SendOutcome::Refusal> &refusals)
{
    QStringList parts;
    for (const SendOutcome::Refusal &refusal : refusals)
        parts.append(QStringLiteral("rifiutato per %1 (%2)").arg(refusal.address, oneLine(refusal.reply)));
    return parts.join(QStringLiteral("; "));
}

// Why a handover is tried again, as the wait before it is told.
QString retryReason(const SendOutcome &outcome)
{
    using Kind = SendOutcome::Kind;
    // The callers pass outcomes that are worth another try, so the default stands for Temporary. A
    // code of 0 is left out of the text.
    switch (outcome.kind) {
    case Kind::Unreachable:
        return QStringLiteral("server non raggiungibile");
    case Kind::Dropped:
        return QStringLiteral("collegamento interrotto");
    default:
        return outcome.code != 0 ? QStringLiteral("il server rifiuta per ora (%1)").arg(outcome.code)
                                 : QStringLiteral("il server rifiuta per ora");
    }
}

// "30 s", "2 min", "1 min 30 s".
QString durationText(std::chrono::milliseconds wait)
{
    // Rounded up to whole seconds, so a wait of 1 ms is not shown as 0 s; 59001 ms counts as 60 s
    // and reads "1 min", 90000 ms reads "1 min 30 s".
    const qint64 seconds = (wait.count() + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

Delivery::Delivery(
    const Setup &setup, Channel &channel, DeliveryJournal *journal, const Clock &clock, Wait wait)
    : m_setup(setup)
    , m_channel(channel)
    , m_journal(journal)
    , m_clock(clock)
    , m_wait(std::move(wait))
{
}

DeliveryEntry Delivery::entryFor(const Recipient &letter, const QDateTime &time)
{
    // The state is left for the caller to set. The name comes from the client's row when the
    // letter carries it, otherwise from the recipient.
    DeliveryEntry entry;
    entry.letterKey = letter.key().text();
    entry.clientId = letter.clientId.text();
    entry.clientName = oneLine(letter.isFilled() ? letter.client.RagioneSociale : letter.name);
    entry.time = time;
    return entry;
}

DeliveryEntry &Delivery::kept(DeliveryEntry entry)
{
    // The reference points into m_entries, so it should not be held past the next append;
    // deliver() and notMade() return a copy.
    m_entries.append(std::move(entry));
    return m_entries.last();
}

void Delivery::keep(const DeliveryEntry &entry)
{
    // A letter left "in invio" is "da verificare" from now on.
    if (entry.state == DeliveryState::uncertain)
        journal(entry);
    kept(entry);
}

bool Delivery::journal(const DeliveryEntry &entry)
{
    // A run may have no journal; then there is nothing to record and nothing that can fail.
    if (!m_journal)
        return true;
    QString error;
    if (m_journal->record(m_setup.runKey, entry, &error))
        return true;
    qCWarning(lcDelivery).noquote() << "journal refused letter" << entry.letterKey << ":" << error;
    // The error becomes the run's stop reason: with no record of a letter, a later run could not
    // tell whether it had gone.
    m_stopReason = error;
    return false;
}

DeliveryEntry Delivery::notMade(const Recipient &letter, const QString &reason)
{
    // Kept for the report but not journaled, so this failure does not hold a later run back from
    // trying the letter.
    DeliveryEntry entry = entryFor(letter, m_clock.now());
    entry.state = DeliveryState::notMade;
    entry.reply = oneLine(reason);
    qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "not made:" << entry.reply;
    return kept(entry);
}

std::optional<DeliveryEntry> Delivery::earlierOutcome(const LetterKey &key) const
{
    // A dry run hands nothing over, so an earlier outcome does not hold a letter back from being
    // written.
    if (!m_journal || !m_setup.dryRunFolder.isEmpty())
        return std::nullopt;
    const std::optional<DeliveryEntry> earlier = m_journal->find(m_setup.runKey, key.text());
    qCDebug(lcDelivery).noquote() << "journal has letter" << key.text() << "as"
                                  << (earlier ? earlier->state : QStringLiteral("(nothing)"));
    if (!earlier)
        return std::nullopt;
    if (earlier->state == DeliveryState::sent)
        return earlier;
    // Finding `sending` means that a run claimed the letter and recorded no result, which is as
    // doubtful as `uncertain`.
    const bool uncertain
        = earlier->state == DeliveryState::sending || earlier->state == DeliveryState::uncertain;
    // Other earlier states, such as refused or notSent, do not block a new try. A doubtful letter
    // is tried again when the setup asks for it.
    if (!uncertain || m_setup.resendUncertain)
        return std::nullopt;
    DeliveryEntry left = *earlier;
    left.state = DeliveryState::uncertain;
    if (left.reply.isEmpty())
        left.reply = QStringLiteral("invio interrotto: il messaggio %1 potrebbe essere arrivato")
                         .arg(left.messageId);
    return left;
}

DeliveryEntry Delivery::deliver(const Recipient &letter, const QByteArray &file)
{
    DeliveryEntry entry = entryFor(letter, m_clock.now());

    // Asked before the address, so a letter already sent is still reported as sent when the
    // client's address has since gone from the archive.
    if (const std::optional<DeliveryEntry> earlier = earlierOutcome(letter.key())) {
        qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "skipped:" << earlier->state;
        keep(*earlier);
        return *earlier;
    }

    QString address;
    const Channel::Destination destination = m_channel.destination(letter, &address);
    entry.address = oneLine(address);
    if (destination != Channel::Destination::Ready) {
        entry.state = m_channel.stateOf(destination);
        qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "cannot go:" << entry.state;
        return kept(entry);
    }
    // Checked after the destination: a letter with nowhere to go gets that state even in a stopped
    // run, while one that could have gone gets the reason for the stop.
    if (stopped()) {
        entry.state = DeliveryState::notSent;
        entry.reply = m_stopReason;
        return kept(entry);
    }

    QString error;
    const Channel::Parcel parcel = m_channel.prepare(letter, file, &error);
    if (parcel.bytes.isEmpty()) {
        // The channel's own settings are wrong for every letter alike.
        m_stopReason = error;
        entry.state = DeliveryState::notSent;
        entry.reply = error;
        return kept(entry);
    }
    entry.address = oneLine(parcel.address);
    entry.messageId = parcel.reference;
    // What the other end said it takes at most is not handed over only to be turned away.
    if (const qint64 limit = m_channel.sizeLimit(); limit > 0 && parcel.bytes.size() > limit) {
        entry.state = DeliveryState::refused;
        // The size is rounded up and the limit down, so the two numbers always differ: 1048577
        // bytes against a limit of 1048576 reads 1025 KB and 1024 KB.
        entry.reply = QStringLiteral("messaggio di %1 KB, oltre il limite del server (%2 KB)")
                          .arg((parcel.bytes.size() + 1023) / 1024)
                          .arg(limit / 1024);
        qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "too large:" << parcel.bytes.size();
        return kept(entry);
    }

    // Must come before the claim, or a dry run would leave letters in the journal as being sent.
    if (!m_setup.dryRunFolder.isEmpty()) {
        writeDryRun(entry, parcel);
        return kept(entry);
    }

    // On the disk before the other end has it, and claimed against any other
    // run of the mailing: after a crash the letter is known to be in doubt,
    // never silently sent twice.
    entry.state = DeliveryState::sending;
    if (m_journal) {
        DeliveryEntry held;
        // earlierOutcome() has already looked, but another run may have taken the letter since;
        // the claim settles which of them hands it over.
        switch (m_journal->claim(m_setup.runKey, entry, m_setup.resendUncertain, &held, &error)) {
        case DeliveryJournal::Claim::Claimed:
            break;
        case DeliveryJournal::Claim::Held:
            qCDebug(lcDelivery).noquote()
                << "letter" << entry.letterKey << "held by another run:" << held.state;
            if (held.state == DeliveryState::sending)
                held.state = DeliveryState::uncertain;
            // Uses kept() and not keep(): the record belongs to the other run, which may still be
            // sending, so the doubt goes into this run's report and not into the journal.
            return kept(held);
        case DeliveryJournal::Claim::Failed:
            // Without a recorded claim the parcel is not handed over, since a crash afterwards
            // would leave no trace of it.
            m_stopReason = error;
            entry.state = DeliveryState::notSent;
            entry.reply = error;
            return kept(entry);
        }
    }
    handOver(entry, parcel);
    // The time of the result replaces that of the start, as waits and retries may lie between
    // them.
    entry.time = m_clock.now();
    // The handover is over by now, so the state stays as handOver() set it and the reply gains the
    // journal's error.
    if (!journal(entry))
        entry.reply += QStringLiteral(" (%1)").arg(m_stopReason);
    return kept(entry);
}

void Delivery::writeDryRun(DeliveryEntry &entry, const Channel::Parcel &parcel)
{
    QString stem = entry.letterKey;
    // A slash in the key would be read as a folder in the path: 12/3 becomes 12-3.
    stem.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString name = LetterFileName::safe(
        QStringLiteral("%1 - %2").arg(stem, entry.clientName), m_channel.dryRunSuffix());
    const QString path = QDir(m_setup.dryRunFolder).filePath(name);
    QString error;
    if (SafeWrite::replace(path, parcel.bytes, &error)) {
        entry.state = DeliveryState::written;
        entry.reply = QDir::toNativeSeparators(path);
    } else {
        entry.state = DeliveryState::notSent;
        entry.reply = error;
    }
}

void Delivery::pace()
{
    if (m_setup.perMinute <= 0 || !m_lastHandover.isValid())
        return;
    // At 20 a minute the interval is 3000 ms, so 1200 ms after the last handover the wait is 1800
    // ms. A clock set back gives a negative `since`, which counts as 0, so the wait never exceeds
    // one interval.
    const qint64 interval = 60000 / m_setup.perMinute;
    const qint64 since = m_lastHandover.msecsTo(m_clock.now());
    if (since < interval)
        m_wait(std::chrono::milliseconds(interval - std::max<qint64>(since, 0)));
}

bool Delivery::waitBeforeRetry(const SendOutcome &outcome, std::chrono::milliseconds wait)
{
    if (m_setup.waiting)
        m_setup.waiting(
            QStringLiteral("%1, nuovo tentativo tra %2").arg(retryReason(outcome), durationText(wait)));
    m_wait(wait);
    // The stop is asked about once the wait is over; false tells the caller to let the outcome
    // stand without another try.
    return !(m_setup.stopRequested && m_setup.stopRequested());
}

SendOutcome Delivery::afterServerWait(const SendOutcome &closing, const Channel::Parcel &parcel)
{
    // Takes the time named in the reply, or firstRetryWait when it names none. When that is longer
    // than the setup allows, the refusal goes back unchanged and handOver() sets the stop reason.
    const std::chrono::milliseconds wait = askedWait(closing.reply).value_or(m_setup.firstRetryWait);
    if (wait > m_setup.longestServerWait)
        return closing;
    qCDebug(lcDelivery).noquote() << "server turns letters away (" << closing.code << "), waiting"
                                  << wait.count() << "ms before one more try";
    if (!waitBeforeRetry(closing, wait))
        return closing;
    // The server's wait may be shorter than the pacing interval, so pace() still applies, and
    // later letters are paced from this try.
    pace();
    m_lastHandover = m_clock.now();
    return m_channel.handOver(parcel);
}

void Delivery::handOver(DeliveryEntry &entry, const Channel::Parcel &parcel)
{
    using Kind = SendOutcome::Kind;
    std::chrono::milliseconds nextWait = m_setup.firstRetryWait;
    SendOutcome outcome;
    bool serverTurnsAway = false;
    for (int attempt = 0;; ++attempt) {
        pace();
        m_lastHandover = m_clock.now();
        outcome = m_channel.handOver(parcel);
        qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "handed over, attempt" << attempt + 1
                                      << "code" << outcome.code << "kind" << int(outcome.kind);
        // A server closing (421), or turning away for now letter after
        // letter with the same words, speaks of itself, not of the letter:
        // waited for once, as it asks, and then the run stops.
        if (outcome.kind == Kind::Temporary
            && (outcome.code == 421 || (outcome.code != 0 && outcome.code == m_lastTemporaryCode))) {
            // One more try settles it. If the letter is accepted the run goes on; if the outcome
            // is still Temporary, as it also is when no try was made, the run is to stop.
            outcome = afterServerWait(outcome, parcel);
            serverTurnsAway = outcome.kind == Kind::Temporary;
            break;
        }
        // With `retries` at 2 this loop makes at most three handovers, the extra one in
        // afterServerWait() not counted. An accepted, refused or doubtful outcome ends it at once.
        if (!isTransient(outcome) || attempt >= m_setup.retries)
            break;
        qCDebug(lcDelivery).noquote()
            << "letter" << entry.letterKey << "retried in" << nextWait.count() << "ms";
        if (!waitBeforeRetry(outcome, nextWait))
            break;
        // A first wait of 10 s is followed by 30 s and then 90 s.
        nextWait *= 3;
    }
    // Set after the loop, so the repeat it detects is between letters and not between two tries of
    // one letter. An outcome other than Temporary resets it to 0, which the test above never
    // matches.
    m_lastTemporaryCode = outcome.kind == Kind::Temporary ? outcome.code : 0;
    entry.reply = oneLine(outcome.reply);
    switch (outcome.kind) {
    case Kind::Accepted:
        entry.state = DeliveryState::sent;
        // Some addresses may be refused although the letter was accepted; it counts as sent, and
        // the reply names them.
        if (!outcome.refusedRecipients.isEmpty())
            entry.reply = refusalsText(outcome.refusedRecipients);
        break;
    case Kind::Refused:
        entry.state = DeliveryState::refused;
        // Each of several addresses refused: which said what.
        if (outcome.refusedRecipients.size() > 1)
            entry.reply = refusalsText(outcome.refusedRecipients);
        break;
    case Kind::InDoubt:
        // The whole letter was given and no answer came: it may have gone,
        // and is never handed over again without being asked.
        entry.state = DeliveryState::uncertain;
        // A channel without a reference for what it handed over says itself what is known.
        if (!parcel.reference.isEmpty())
            entry.reply
                = QStringLiteral("nessuna risposta dopo la consegna del messaggio %1, che potrebbe essere "
                                 "arrivato (%2)")
                      .arg(parcel.reference, oneLine(outcome.reply));
        qCDebug(lcDelivery).noquote() << "letter" << entry.letterKey << "in doubt";
        break;
    case Kind::Unreachable:
        entry.state = DeliveryState::notSent;
        // The next letters would meet the same unreachable server, so this is a reason to stop the
        // run and not just to give up one letter.
        m_stopReason = QStringLiteral("Invio interrotto: %1").arg(entry.reply);
        break;
    case Kind::Temporary:
        entry.state = DeliveryState::notSent;
        // An ordinary passing refusal leaves this letter unsent without stopping the run; the code
        // kept above lets the next letter notice when the server repeats itself.
        if (serverTurnsAway)
            m_stopReason = QStringLiteral("Invio fermato: il server non accetta altre lettere per ora (%1)")
                               .arg(entry.reply);
        break;
    default:
        entry.state = DeliveryState::notSent;
        // What reaches this case, a dropped connection for one, may concern one letter or the
        // whole run, and the outcome itself tells which.
        if (outcome.stopsRun())
            m_stopReason = QStringLiteral("Invio interrotto: %1").arg(entry.reply);
        break;
    }
    if (entry.state == DeliveryState::sent) {
        // The letter has gone by now, so a failed copy is noted in sentCopy and does not change
        // the state.
        if (const QString problem = m_channel.keepCopy(parcel); !problem.isEmpty())
            entry.sentCopy = oneLine(problem);
    }
}
