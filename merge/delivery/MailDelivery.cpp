/*
 * Turns one letter at a time into a mail message and sees it through to an outcome kept in the
 * run's entries. deliver() asks the journal first, then checks the addresses, builds the message,
 * and either writes it to the dry-run folder or journals it, hands it over and journals the
 * result. A failure that concerns the whole run fills m_stopReason, after which unsettled letters
 * with usable addresses are recorded as not sent. The keys computed here tie runs and letters to
 * their journal rows, so building them differently makes earlier rows impossible to find.
 */
#include "merge/delivery/MailDelivery.h"

#include "merge/core/LetterFileName.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/MailRecipients.h"
#include "platform/core/Clock.h"
#include "platform/core/SafeWrite.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/MailTransport.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

QString addressText(const QStringList &addresses)
{
    return addresses.join(QStringLiteral(", "));
}

// A crafted archive value travels into the journal and the report only as
// one line.
QString oneLine(const QString &text)
{
    return MailMessage::headerText(text);
}

} // namespace

QString DeliveryKeys::letterKey(const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    const EquipmentRecordData none;
    // A letter without equipment is keyed by the client alone, so two such letters for one client
    // count as the same letter.
    if (equipment == none)
        return client.ID;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : { equipment.Modello, equipment.Dati, equipment.Codice, equipment.Note,
             equipment.Colonna6, equipment.DataProssimaManutenzione.toString(Qt::ISODate) }) {
        hash.addData(part.toUtf8());
        // The zero byte keeps neighbouring fields apart: "AB" followed by "C" would otherwise hash
        // the same as "A" followed by "BC".
        hash.addData(QByteArrayView("\0", 1));
    }
    return client.ID + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex().left(16));
}

QString DeliveryKeys::runKey(const QByteArray &prototype, const MailTemplate &texts,
    const QStringList &letterKeys, const QStringList &settings)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        // Each text goes in behind its length in UTF-8 bytes, "ab" as "2:ab", so text moved from
        // one field to the next changes the key.
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    };
    hash.addData(QCryptographicHash::hash(prototype, QCryptographicHash::Sha256));
    add(texts.subject);
    add(texts.body);
    add(texts.attachmentName);
    // The order counts: the same letters listed in another order make another run, which does not
    // find the rows of the first.
    for (const QString &key : letterKeys)
        add(key);
    // Marks where the letters end; without it, a last letter key and a first setting could trade
    // places unnoticed.
    add(QStringLiteral("|"));
    for (const QString &setting : settings)
        add(setting);
    return QString::fromLatin1(hash.result().toHex());
}

MailDelivery::MailDelivery(const Setup &setup, MailTransport *transport, SentFolder *sentFolder,
    DeliveryJournal *journal, const Clock &clock, Wait wait)
    : m_setup(setup)
    , m_transport(transport)
    , m_sentFolder(sentFolder)
    , m_journal(journal)
    , m_clock(clock)
    , m_wait(std::move(wait))
{
}

DeliveryEntry MailDelivery::entryFor(
    const ClientRecordData &client, const EquipmentRecordData &equipment) const
{
    DeliveryEntry entry;
    entry.letterKey = DeliveryKeys::letterKey(client, equipment);
    entry.clientId = client.ID;
    entry.clientName = oneLine(client.RagioneSociale);
    entry.address = oneLine(client.EMail);
    entry.time = m_clock.now();
    return entry;
}

DeliveryEntry &MailDelivery::keep(DeliveryEntry entry)
{
    m_entries.append(std::move(entry));
    // The reference points into the list and holds only until the next append; deliver() and
    // notMade() copy it into their result.
    return m_entries.last();
}

bool MailDelivery::journal(const DeliveryEntry &entry)
{
    if (!m_journal)
        return true;
    QString error;
    if (m_journal->record(m_setup.runKey, entry, &error))
        return true;
    // A row that cannot be written stops the run, since a later run relies on the journal to know
    // what went.
    m_stopReason = error;
    return false;
}

DeliveryEntry MailDelivery::notMade(
    const ClientRecordData &client, const EquipmentRecordData &equipment, const QString &reason)
{
    DeliveryEntry entry = entryFor(client, equipment);
    entry.state = DeliveryState::notMade;
    entry.reply = oneLine(reason);
    return keep(entry);
}

std::optional<DeliveryEntry> MailDelivery::earlierOutcome(const QString &letterKey) const
{
    // A dry run looks at no earlier outcome, so it also writes the letters that a real run would
    // skip.
    if (!m_journal || !m_setup.dryRunFolder.isEmpty())
        return std::nullopt;
    const std::optional<DeliveryEntry> earlier = m_journal->find(m_setup.runKey, letterKey);
    if (!earlier)
        return std::nullopt;
    if (earlier->state == DeliveryState::sent)
        return earlier;
    // A row still at "sending" means that no result was journaled after the handover was
    // announced.
    const bool uncertain
        = earlier->state == DeliveryState::sending || earlier->state == DeliveryState::uncertain;
    // Refused and unsent letters also leave here as unsettled, so a run started again tries them
    // once more.
    if (!uncertain || m_setup.resendUncertain)
        return std::nullopt;
    DeliveryEntry left = *earlier;
    left.state = DeliveryState::uncertain;
    if (left.reply.isEmpty())
        left.reply = QStringLiteral("invio interrotto: il messaggio %1 potrebbe essere arrivato")
                         .arg(left.messageId);
    return left;
}

DeliveryEntry &MailDelivery::keepEarlier(const DeliveryEntry &earlier)
{
    // A letter left "in invio" is "da verificare" from now on.
    if (earlier.state == DeliveryState::uncertain)
        journal(earlier);
    return keep(earlier);
}

bool MailDelivery::isSettled(const ClientRecordData &client, const EquipmentRecordData &equipment) const
{
    return earlierOutcome(DeliveryKeys::letterKey(client, equipment)).has_value();
}

std::optional<DeliveryEntry> MailDelivery::settled(
    const ClientRecordData &client, const EquipmentRecordData &equipment)
{
    const std::optional<DeliveryEntry> earlier = earlierOutcome(DeliveryKeys::letterKey(client, equipment));
    if (earlier)
        keepEarlier(*earlier);
    return earlier;
}

DeliveryEntry MailDelivery::deliver(
    const ClientRecordData &client, const EquipmentRecordData &equipment, const QByteArray &pdf)
{
    DeliveryEntry entry = entryFor(client, equipment);

    // Asked even when the caller has already used settled(): a second letter of the same key in
    // this run finds the row the first one left.
    if (const std::optional<DeliveryEntry> earlier = earlierOutcome(entry.letterKey))
        return keepEarlier(*earlier);

    const MailRecipients recipients = MailRecipients::of(client.EMail);
    if (recipients.verdict == MailRecipients::Verdict::Missing) {
        entry.state = DeliveryState::noAddress;
        return keep(entry);
    }
    if (recipients.verdict == MailRecipients::Verdict::Invalid) {
        entry.state = DeliveryState::invalidAddress;
        return keep(entry);
    }
    entry.address = addressText(recipients.addresses);

    const bool dryRun = !m_setup.dryRunFolder.isEmpty();
    // Looked at only after the addresses, so a letter with no usable address is reported as such
    // even once the run has stopped.
    if (stopped()) {
        entry.state = DeliveryState::notSent;
        entry.reply = m_stopReason;
        return keep(entry);
    }

    const MailTemplate::Filled texts = m_setup.texts.fill(m_setup.prototypePath, client, equipment);
    MailMessage::Content content;
    content.fromName = m_setup.fromName;
    content.fromAddress = m_setup.fromAddress;
    content.replyTo = m_setup.replyTo;
    content.to = recipients.addresses;
    content.subject = texts.subject;
    content.body = texts.body;
    content.attachmentName = texts.attachmentName;
    content.attachment = pdf;
    content.date = m_clock.now();
    QString error;
    const MailMessage message = MailMessage::build(content, &error);
    if (!message.isValid()) {
        // The sender's settings are wrong for every letter alike.
        m_stopReason = error;
        entry.state = DeliveryState::notSent;
        entry.reply = error;
        return keep(entry);
    }
    // Set before the first journal row, so that a letter left in doubt can be named by its message
    // id in a later run.
    entry.messageId = message.messageId();

    if (dryRun) {
        QString stem = entry.letterKey;
        // The slash of an equipment key would read as a folder in the path: "17/ab12" becomes
        // "17-ab12".
        stem.replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString name = LetterFileName::safe(
            QStringLiteral("%1 - %2").arg(stem, entry.clientName), QStringLiteral("eml"));
        const QString path = QDir(m_setup.dryRunFolder).filePath(name);
        if (SafeWrite::replace(path, message.bytes(), &error)) {
            entry.state = DeliveryState::written;
            entry.reply = QDir::toNativeSeparators(path);
        } else {
            entry.state = DeliveryState::notSent;
            entry.reply = error;
        }
        return keep(entry);
    }

    // On the disk before the server has it: after a crash the letter is
    // known to be in doubt, never silently sent twice.
    entry.state = DeliveryState::sending;
    if (!journal(entry)) {
        entry.state = DeliveryState::notSent;
        entry.reply = m_stopReason;
        return keep(entry);
    }
    handOver(entry, recipients.addresses, message.bytes());
    // The entry was stamped when deliver() began; pacing and retries may have taken minutes since.
    entry.time = m_clock.now();
    // The handover is over by now, so a failed write leaves the state alone and only adds to the
    // reply. The row on disk still says "sending", and the next run takes the letter as in doubt.
    if (!journal(entry))
        entry.reply += QStringLiteral(" (%1)").arg(m_stopReason);
    return keep(entry);
}

void MailDelivery::pace()
{
    if (m_setup.perMinute <= 0 || !m_lastHandover.isValid())
        return;
    // With 25 a minute the interval is 2400 ms; if 1000 ms have passed since the last handover,
    // the wait is 1400 ms. The first handover never waits.
    const qint64 interval = 60000 / m_setup.perMinute;
    const qint64 since = m_lastHandover.msecsTo(m_clock.now());
    // A clock set back makes the elapsed time negative; counting it as 0 keeps the wait to one
    // interval at most.
    if (since < interval)
        m_wait(std::chrono::milliseconds(interval - std::max<qint64>(since, 0)));
}

void MailDelivery::handOver(DeliveryEntry &entry, const QStringList &to, const QByteArray &message)
{
    std::chrono::milliseconds nextWait = m_setup.firstRetryWait;
    SendOutcome outcome;
    for (int attempt = 0;; ++attempt) {
        // Inside the loop, so that retries count against the rate too. The time is taken before
        // sending, which makes the interval run from start to start.
        pace();
        m_lastHandover = m_clock.now();
        outcome = m_transport->send(m_setup.fromAddress, to, message);
        const bool transient = outcome.kind == SendOutcome::Kind::Temporary
            || outcome.kind == SendOutcome::Kind::Dropped || outcome.kind == SendOutcome::Kind::Unreachable;
        // Attempts count from 0, so 3 retries allow four sends, with waits of 10, 30 and 90
        // seconds by default. An outcome in doubt is not among the transient ones, as another send
        // could deliver the letter twice.
        if (!transient || attempt >= m_setup.retries)
            break;
        m_wait(nextWait);
        nextWait *= 3;
    }
    entry.reply = oneLine(outcome.reply);
    switch (outcome.kind) {
    case SendOutcome::Kind::Accepted:
        entry.state = DeliveryState::sent;
        break;
    case SendOutcome::Kind::Refused:
        entry.state = DeliveryState::refused;
        break;
    // A connection still dropped after the last retry costs only this letter; an unreachable
    // server, below, ends the run.
    case SendOutcome::Kind::Dropped:
        entry.state = DeliveryState::notSent;
        break;
    case SendOutcome::Kind::InDoubt:
        // The server may have taken it before the line went dead: never again unasked.
        entry.state = DeliveryState::uncertain;
        break;
    case SendOutcome::Kind::Unreachable:
        entry.state = DeliveryState::notSent;
        m_stopReason = QStringLiteral("Invio interrotto: %1").arg(entry.reply);
        break;
    default:
        // Temporary refusals that outlast the retries end here, along with the remaining kinds;
        // the outcome itself tells whether the next letters would fare the same.
        entry.state = DeliveryState::notSent;
        if (outcome.stopsRun())
            m_stopReason = QStringLiteral("Invio interrotto: %1").arg(entry.reply);
        break;
    }
    // The copy follows only an accepted message. If saving it fails, the letter stays sent and the
    // entry merely notes the missing copy.
    if (entry.state == DeliveryState::sent && m_sentFolder) {
        const SendOutcome copy = m_sentFolder->append(message);
        if (!copy.accepted())
            entry.sentCopy
                = QStringLiteral("copia in Posta inviata non salvata: %1").arg(oneLine(copy.reply));
    }
}
