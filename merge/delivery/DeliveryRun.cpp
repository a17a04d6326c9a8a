/*
 * Carries one mailing from what the journal knows of it to a result in the order of the letters
 * given. The calls go in order: open(), connect() to try the connection, begin(), the letters told
 * to sink(), finish(), then the readers. open() takes the lock, opens the journal and looks up
 * what is settled; begin() records the letters to skip and returns the rest to be made. With lanes
 * the sending runs on their threads, with none on the caller's.
 */
#include "merge/delivery/DeliveryRun.h"

#include "merge/delivery/Channel.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryLock.h"
#include "merge/delivery/DeliverySink.h"
#include "platform/core/Logging.h"

#include <QHash>
#include <algorithm>

DeliveryRun::DeliveryRun(Setup setup, const QList<Recipient> &letters)
    : m_setup(std::move(setup))
    , m_given(letters)
    , m_runKey(m_setup.mailing.key())
{
}

DeliveryRun::~DeliveryRun()
{
    // The lanes end before the journal and the lock they rely on.
    m_sending.reset();
    m_inline.reset();
    m_lanes.clear();
}

bool DeliveryRun::open(QString *error)
{
    const bool dryRun = !m_setup.dryRunFolder.isEmpty();
    if (!dryRun) {
        const QString journalPath
            = m_setup.journalPath.isEmpty() ? DeliveryJournal::defaultPath() : m_setup.journalPath;
        QDateTime startedAt;
        // The lock comes before the journal is read, so no other run of this mailing can change
        // the outcomes found below.
        m_lock = DeliveryLock::take(journalPath, m_runKey, &startedAt, error);
        if (!m_lock) {
            // An invalid time with a message means the lock could not be made, and that message
            // stays. An invalid time without one means it is held since an unknown moment. `error`
            // must therefore point to a string, empty on entry.
            if (startedAt.isValid() || error->isEmpty())
                *error = DeliveryLock::busyText(startedAt);
            qCDebug(lcDelivery).noquote() << "mailing" << m_runKey.left(12) << "refused:" << *error;
            return false;
        }
        m_journal = DeliveryJournal::open(journalPath, error);
        if (!m_journal || !m_journal->registerMailing(m_runKey, m_setup.mailing, m_clock.now(), error))
            return false;
    }

    Delivery::Setup setup;
    setup.runKey = m_runKey;
    setup.perMinute = m_setup.perMinute;
    setup.resendUncertain = m_setup.resendUncertain;
    setup.dryRunFolder = m_setup.dryRunFolder;
    setup.firstRetryWait = m_setup.firstRetryWait;
    setup.waiting = m_setup.waiting;
    setup.stopRequested = m_setup.stopRequested;
    // With 0 lanes one is still built: its delivery serves the caller's thread, and front() below
    // needs an element.
    m_lanes.resize(std::size_t(std::max(1, m_setup.lanes)));
    for (DeliveryLanes::Lane &lane : m_lanes) {
        lane.channel = m_setup.makeChannel();
        lane.journal = m_journal;
        lane.delivery
            = std::make_unique<Delivery>(setup, *lane.channel, m_journal.get(), m_clock, m_setup.wait);
    }
    // These point to objects on the heap, so they stay good when begin() moves the lanes into
    // m_sending.
    m_delivery = m_lanes.front().delivery.get();
    m_channel = m_lanes.front().channel.get();

    if (!m_journal)
        return true;
    const QHash<QString, DeliveryEntry> elsewhere
        = m_journal->sentElsewhere(m_runKey, m_setup.mailing, m_clock.now().addDays(-m_setup.recentDays));
    // An outcome in this mailing wins over one elsewhere, so a letter lands in one group at most.
    // The counters go by letter given: two with the same settled key count twice, though m_earlier
    // holds the key once.
    for (const Recipient &letter : std::as_const(m_given)) {
        if (const std::optional<DeliveryEntry> earlier = m_delivery->earlierOutcome(letter.key())) {
            m_earlier.insert(letter.key().text(), *earlier);
            if (earlier->state == DeliveryState::sent) {
                ++m_alreadySent;
                if (!m_lastSent.isValid() || earlier->time > m_lastSent)
                    m_lastSent = earlier->time;
            } else {
                ++m_inDoubt;
            }
            continue;
        }
        if (const auto found = elsewhere.constFind(letter.key().text()); found != elsewhere.constEnd())
            m_sentElsewhere.append(*found);
    }
    qCDebug(lcDelivery).noquote() << "mailing" << m_runKey.left(12) << "of" << m_given.size()
                                  << "letters: already sent" << m_alreadySent << "in doubt" << m_inDoubt
                                  << "sent lately elsewhere" << m_sentElsewhere.size();
    return true;
}

QString DeliveryRun::alreadySentText() const
{
    return alreadySentText(m_alreadySent, m_lastSent);
}

QString DeliveryRun::alreadySentText(qsizetype count, const QDateTime &latest)
{
    if (count == 0)
        return {};
    const QString skipped = count == 1
        ? QStringLiteral("1 lettera già inviata in questo invio: saltata")
        : QStringLiteral("%1 lettere già inviate in questo invio: saltate").arg(count);
    if (!latest.isValid())
        return skipped;
    return QStringLiteral("%1 (invio del %2)")
        .arg(skipped, latest.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

QString DeliveryRun::sentBeforeText(const DeliveryEntry &earlier)
{
    return QStringLiteral("già inviata il %1").arg(earlier.time.toString(QStringLiteral("dd/MM/yyyy")));
}

// Checks the first lane's channel only. It belongs before begin(), after which that lane's thread
// works with the channel. A dry run, or a call before open(), gets a default outcome.
SendOutcome DeliveryRun::connect()
{
    if (!m_setup.dryRunFolder.isEmpty() || !m_channel)
        return {};
    return m_channel->check();
}

QList<Recipient> DeliveryRun::begin(const std::function<bool(const Recipient &)> &wanted)
{
    QHash<QString, DeliveryEntry> elsewhere;
    // `sendAgain` lifts only the skip for other mailings; letters settled in this one are still
    // skipped.
    if (!m_setup.sendAgain) {
        for (const DeliveryEntry &entry : std::as_const(m_sentElsewhere))
            elsewhere.insert(entry.letterKey, entry);
    }
    QList<Recipient> toMake;
    for (const Recipient &letter : std::as_const(m_given)) {
        // A letter not wanted leaves no entry in the report.
        if (wanted && !wanted(letter))
            continue;
        // Letters an earlier run settled keep their outcome in this run's
        // report, as open() read them (the mailing's lock keeps them so).
        if (const auto found = m_earlier.constFind(letter.key().text()); found != m_earlier.constEnd()) {
            DeliveryEntry earlier = *found;
            earlier.earlier = true;
            m_delivery->keep(earlier);
            continue;
        }
        if (const auto found = elsewhere.constFind(letter.key().text()); found != elsewhere.constEnd()) {
            DeliveryEntry skipped = Delivery::entryFor(letter, m_clock.now());
            // Address and Message-ID are those of the earlier sending, as the row speaks of it.
            skipped.address = found->address;
            skipped.state = DeliveryState::sentBefore;
            skipped.reply = sentBeforeText(*found);
            skipped.messageId = found->messageId;
            skipped.earlier = true;
            qCDebug(lcDelivery).noquote() << "letter" << skipped.letterKey << "skipped:" << skipped.reply;
            m_delivery->keep(skipped);
            continue;
        }
        toMake.append(letter);
    }
    // The lanes start only now, so that nothing else touches a delivery
    // while its thread runs.
    if (m_setup.lanes > 0)
        m_sending = std::make_unique<DeliveryLanes>(std::move(m_lanes));
    else
        m_inline = std::make_unique<DeliverySink>(*m_delivery);
    return toMake;
}

// Call it only after begin(), which makes one of the two.
LetterSink &DeliveryRun::sink()
{
    if (m_sending)
        return *m_sending;
    return *m_inline;
}

void DeliveryRun::finish()
{
    if (m_sending)
        m_sending->finish();
    // Released once the lanes have ended and the leftovers are recorded, so that the next run of
    // this mailing does not start beside them.
    m_lock.reset();
}

// With lanes their threads may be adding entries, so nothing is read here and the answer is empty.
std::optional<DeliveryEntry> DeliveryRun::lastTold() const
{
    if (m_sending || !m_delivery || m_delivery->entries().isEmpty())
        return std::nullopt;
    return m_delivery->entries().last();
}

// Lanes list their letters one lane after the other: given A, B, C, with A and C on the first lane
// and B on the second, the list arrives as A, C, B and leaves as A, B, C. A repeated key takes its
// last position, so A, B, A gives B, A, A. Entries with an unknown key go to the end.
QList<DeliveryEntry> DeliveryRun::entries() const
{
    QList<DeliveryEntry> entries = m_sending ? m_sending->entries() : m_delivery->entries();
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < m_given.size(); ++i)
        position.insert(m_given.at(i).key().text(), i);
    const qsizetype unknown = m_given.size();
    std::stable_sort(entries.begin(), entries.end(), [&](const DeliveryEntry &a, const DeliveryEntry &b) {
        return position.value(a.letterKey, unknown) < position.value(b.letterKey, unknown);
    });
    return entries;
}

QString DeliveryRun::stopReason() const
{
    if (m_sending)
        return m_sending->stopReason();
    return m_delivery ? m_delivery->stopReason() : QString();
}

// Put in the order given, like entries(), but empty before begin(). The sort is stable, so letters
// with one key stay in the order the sinks listed them.
QList<Recipient> DeliveryRun::unsendable() const
{
    QList<Recipient> found;
    if (m_sending)
        found = m_sending->unsendable();
    else if (m_inline)
        found = m_inline->unsendable();
    QHash<LetterKey, qsizetype> position;
    for (qsizetype i = 0; i < m_given.size(); ++i)
        position.insert(m_given.at(i).key(), i);
    std::stable_sort(found.begin(), found.end(), [&](const Recipient &a, const Recipient &b) {
        return position.value(a.key()) < position.value(b.key());
    });
    return found;
}
