/*
 * Turns the receipts and bounces found in a mail folder into delivery states for the addresses of
 * sent letters, and sums those up per letter. During check, the messages after the journal's mark
 * pass one at a time through Reading, which matches each to a sent letter, keeps its bytes as a
 * file and holds the new states in memory. The kept files are synced before the journal is
 * written, so the journal does not name a file that may not be on the disk. The other functions
 * work from the recorded states: stateOf reduces a letter's addresses to one state, withDeliveries
 * copies it into rows and totals counts them.
 */
#include "merge/receipts/ReceiptCheck.h"

#include "merge/delivery/DeliveryJournal.h"
#include "platform/core/Clock.h"
#include "platform/core/Logging.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/MailFolder.h"
#include "platform/mail/MailReceipt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counted from the acceptance and inclusive: accepted at 10:00 on one day, an address reads as
// noReceipt from 10:00 on the next. The state is worked out on reading by stateOf; settle is not
// given it, so a late delivery receipt still applies.
constexpr qint64 noReceiptSeconds = 24 * 60 * 60;

// From the worst to the best: a letter reads as its worst address.
const QStringList &byRank()
{
    // The position in this list is the rank that stateOf compares, so the order is the rule:
    // accepted (6) and delivered (7) together read as accepted.
    static const QStringList states { ReceiptState::virus, ReceiptState::notAccepted,
        ReceiptState::notDelivered, ReceiptState::bounced, ReceiptState::noReceipt, ReceiptState::sent,
        ReceiptState::accepted, ReceiptState::delivered };
    return states;
}

// An address in one of these states is changed by no further receipt; settle leaves it alone. Sent
// and accepted stay open.
bool isFinal(const QString &state)
{
    return state == ReceiptState::delivered || state == ReceiptState::notDelivered
        || state == ReceiptState::notAccepted || state == ReceiptState::virus
        || state == ReceiptState::bounced;
}

// The one form in which addresses are compared: both the letter's addresses and those named by
// receipts pass through here. An address that toAscii turns into nothing is kept trimmed and in
// lower case rather than lost; a blank one gives an empty string.
QString normalised(const QString &address)
{
    const QString ascii = MailAddress::toAscii(address.trimmed());
    return (ascii.isEmpty() ? address.trimmed() : ascii).toLower();
}

// The receipts of one check, applied to the addresses' states as they
// arrive; the journal is written only at the end.
class Reading
{
public:
    Reading(DeliveryJournal &journal, const ReceiptCheck::Setup &setup)
        : m_journal(journal)
        , m_setup(setup)
        , m_sent(journal.sentLetters())
    {
    }

    // Called once for each message. The order inside matters: apply only collects its changes,
    // keep then writes the file, and only after that do the new states and the kept entry enter
    // the members, so a refused or unwritten receipt changes no address.
    void take(const MailFolder::Message &message, ReceiptCheck::Result &result)
    {
        ++result.read;
        // The maximum, so the mark does not depend on the order of the messages. It moves on for
        // ignored and refused ones too, which are therefore not fetched again once the check is
        // recorded.
        m_lastUid = std::max(m_lastUid, message.uid);
        // After a failed write the remaining messages are only counted; check then records
        // nothing, and the mark in the journal stays where it was.
        if (!m_failure.isEmpty())
            return;
        const auto refuse = [&](const QString &problem) {
            ++result.unrecognised;
            result.problems.append(QStringLiteral("UID %1: %2").arg(message.uid).arg(problem));
            qCDebug(lcMail) << "receipt not recognised, UID" << message.uid << problem;
        };
        if (message.bytes.isEmpty()) {
            // A large message of another kind (a PEC with attachments) is no concern here.
            if (MailReceipt::claimsReceipt(message.headers))
                refuse(
                    QStringLiteral("messaggio di %1 byte, troppo grande per una ricevuta").arg(message.size));
            return;
        }
        const MailReceipt receipt = MailReceipt::read(message.bytes);
        if (receipt.kind == MailReceipt::Kind::NotReceipt)
            return;
        if (receipt.kind == MailReceipt::Kind::Unrecognised) {
            refuse(receipt.problem);
            return;
        }
        // The hash of the whole message is both its identity and its file name. A repeat adds to
        // the read count but to neither recognised nor unrecognised.
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(message.bytes, QCryptographicHash::Sha256).toHex());
        // Read before (the folder was renumbered, or it came twice): said once.
        if (m_keptNow.contains(sha) || m_journal.hasReceipt(sha))
            return;
        const auto letter = m_sent.constFind(receipt.messageId);
        if (letter == m_sent.constEnd()) {
            refuse(QStringLiteral("Message-ID non inviato da questo registro: %1").arg(receipt.messageId));
            return;
        }
        QList<AddressDelivery> changed;
        KeptReceipt kept;
        if (const QString problem = apply(receipt, letter->entry, sha, changed, kept); !problem.isEmpty()) {
            refuse(problem);
            return;
        }
        if (!keep(sha, message.bytes))
            return;
        // apply leaves the UID at 0, as it sees only the parsed receipt.
        kept.uid = message.uid;
        m_keptNow.insert(sha);
        m_kept.append(kept);
        // If one report names the same address twice, the later entry overwrites the earlier one
        // here.
        for (const AddressDelivery &delivery : std::as_const(changed))
            m_states[delivery.messageId][delivery.address] = delivery;
        ++result.recognised;
    }

    quint32 lastUid() const { return m_lastUid; }
    // Must come before the first message: with nothing new in the folder, lastUid then returns the
    // old mark instead of 0.
    void startAfter(quint32 uid) { m_lastUid = uid; }
    const QString &failure() const { return m_failure; }
    const QList<KeptReceipt> &kept() const { return m_kept; }
    // Includes the states that current loaded from the journal and that no receipt changed, not
    // only the new ones.
    QList<AddressDelivery> states() const
    {
        QList<AddressDelivery> all;
        for (const auto &byAddress : m_states) {
            for (const AddressDelivery &delivery : byAddress)
                all.append(delivery);
        }
        return all;
    }

    // The files kept since the last sync on the disk, all at once: one sync
    // of the file system rather than one for each receipt.
    bool syncKept()
    {
        if (m_kept.isEmpty())
            return true;
        // syncfs needs just some open descriptor on the file system, so the folder itself serves,
        // opened for reading.
        const int folder = ::open(QFile::encodeName(m_setup.keptFolder).constData(), O_RDONLY | O_DIRECTORY);
        const bool synced = folder >= 0 && ::syncfs(folder) == 0;
        if (folder >= 0)
            ::close(folder);
        if (!synced)
            m_failure = QStringLiteral("Impossibile scrivere le ricevute in %1")
                            .arg(QDir::toNativeSeparators(m_setup.keptFolder));
        return synced;
    }

private:
    // Writes the receipt whole under a temporary name, then under its own;
    // syncKept puts them on the disk before the journal names them.
    bool keep(const QString &sha, const QByteArray &bytes)
    {
        const QString path = keptPath(sha);
        QFile file(path + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            m_failure
                = QStringLiteral("Impossibile conservare la ricevuta %1: %2").arg(path, file.errorString());
            file.remove();
            return false;
        }
        file.close();
        // isFile follows symbolic links, hence the separate test for one. QFile::rename does not
        // replace an existing file, so whatever holds the name is removed first.
        if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink()) {
            QFile::remove(path);
            if (!file.rename(path)) {
                m_failure = QStringLiteral("Impossibile conservare la ricevuta %1: %2")
                                .arg(path, file.errorString());
                file.remove();
                return false;
            }
        } else {
            file.remove(); // the same bytes are there already
        }
        return true;
    }

    QString keptPath(const QString &sha) const
    {
        return QDir(m_setup.keptFolder).filePath(sha + QStringLiteral(".eml"));
    }

    // The current state of an address, from this check or the journal.
    AddressDelivery current(const QString &messageId, const QString &address)
    {
        // The journal is asked once per letter; from then on m_states answers, so a receipt sees
        // what earlier ones in the same check settled.
        if (!m_states.contains(messageId)) {
            QHash<QString, AddressDelivery> &known = m_states[messageId];
            for (const AddressDelivery &delivery : m_journal.deliveries(messageId))
                known.insert(delivery.address, delivery);
        }
        AddressDelivery delivery = m_states.value(messageId).value(address);
        // An address without a record counts as sent, the state from which an acceptance can move
        // it.
        if (delivery.state.isEmpty()) {
            delivery.messageId = messageId;
            delivery.address = address;
            delivery.state = ReceiptState::sent;
        }
        return delivery;
    }

    // What `receipt` changes of the letter's addresses; why it does not fit
    // the letter, or empty.
    QString apply(const MailReceipt &receipt, const DeliveryEntry &letter, const QString &sha,
        QList<AddressDelivery> &changed, KeptReceipt &kept)
    {
        const QStringList addresses = ReceiptCheck::addressesOf(letter);
        // The clock is used without a test, so Setup must carry one although its default is null.
        const QDateTime now = m_setup.clock->now();
        // A receipt without a valid date takes the time of the check, which then also starts the
        // 24 hours if it is an acceptance.
        kept = { sha, receipt.messageId, {}, receipt.type, receipt.date.isValid() ? receipt.date : now,
            receipt.providerId, receipt.reason, 0 };
        const auto settle = [&](const QString &address, const QString &state, const QString &reason) {
            AddressDelivery delivery = current(receipt.messageId, address);
            // The first final state wins. The later receipt is still kept and counted as
            // recognised, because apply reports no problem for it.
            if (isFinal(delivery.state))
                return;
            delivery.state = state;
            delivery.date = kept.date;
            delivery.providerId = receipt.providerId;
            delivery.reason = reason;
            delivery.receipt = sha;
            // Stored apart from `date`, which the next receipt overwrites; stateOf measures the
            // wait from this one.
            if (state == ReceiptState::accepted)
                delivery.accepted = kept.date;
            changed.append(delivery);
        };
        if (receipt.kind == MailReceipt::Kind::Bounce) {
            kept.type = QStringLiteral("bounce");
            // A report may name several addresses. Those not of the letter are passed over, and
            // the kept entry carries the last one that matched.
            for (const MailReceipt::Failure &failure : receipt.failures) {
                const QString address = normalised(failure.address);
                if (addresses.contains(address)) {
                    kept.address = address;
                    kept.reason = failure.reason;
                    settle(address, ReceiptState::bounced, failure.reason);
                }
            }
            return kept.address.isEmpty()
                ? QStringLiteral("il rapporto non nomina un indirizzo della lettera")
                : QString();
        }
        const QString reason = receipt.reason.isEmpty() ? receipt.error : receipt.reason;
        if (receipt.type == QLatin1String("accettazione")
            || receipt.type == QLatin1String("non-accettazione")) {
            // These two types speak of the whole letter, so they go to each address and the kept
            // entry names none. The test for sent stops a second acceptance from moving the date
            // of the first; a refusal also replaces an acceptance.
            for (const QString &address : addresses) {
                if (receipt.type == QLatin1String("non-accettazione"))
                    settle(address, ReceiptState::notAccepted, reason);
                else if (current(receipt.messageId, address).state == ReceiptState::sent)
                    settle(address, ReceiptState::accepted, {});
            }
            return {};
        }
        // The others speak of one recipient, which must be one of the letter's.
        const QString address = normalised(receipt.recipient);
        // A hand-over is exempt from the recipient test, so it is kept even if it names no address
        // of the letter.
        const bool ofOne = receipt.type != QLatin1String("presa-in-carico");
        if (ofOne && !addresses.contains(address))
            return QStringLiteral("la ricevuta riguarda un indirizzo che la lettera non ha: %1")
                .arg(receipt.recipient);
        kept.address = address;
        if (receipt.type == QLatin1String("avvenuta-consegna"))
            settle(address, ReceiptState::delivered, {});
        else if (receipt.type == QLatin1String("errore-consegna"))
            settle(address, ReceiptState::notDelivered, reason);
        else if (receipt.type == QLatin1String("rilevazione-virus"))
            settle(address, ReceiptState::virus, reason);
        // A warning of a failure to come (preavviso) and a hand-over between
        // providers (presa in carico) are kept and settle nothing.
        return {};
    }

    DeliveryJournal &m_journal;
    // A reference: the Setup must outlive the Reading.
    const ReceiptCheck::Setup &m_setup;
    // Taken once at construction; a receipt whose Message-ID is not in it is refused.
    const QHash<QString, DeliveryJournal::SentLetter> m_sent;
    QHash<QString, QHash<QString, AddressDelivery>> m_states; // by Message-ID, then address
    QList<KeptReceipt> m_kept;
    QSet<QString> m_keptNow;
    quint32 m_lastUid = 0;
    QString m_failure;
};

} // namespace

QString ReceiptCheck::keptFolderBeside(const QString &journalPath)
{
    return QFileInfo(journalPath).absoluteDir().filePath(QStringLiteral("Ricevute"));
}

bool ReceiptCheck::failed(const QString &state)
{
    return state == ReceiptState::notDelivered || state == ReceiptState::notAccepted
        || state == ReceiptState::virus || state == ReceiptState::bounced;
}

QStringList ReceiptCheck::addressesOf(const DeliveryEntry &entry)
{
    QStringList addresses;
    for (const QString &address : entry.address.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const QString each = normalised(address); !each.isEmpty() && !addresses.contains(each))
            addresses.append(each);
    }
    return addresses;
}

ReceiptCheck::Result ReceiptCheck::check(MailFolder &folder, DeliveryJournal &journal, const Setup &setup)
{
    Result result;
    if (!QDir().mkpath(setup.keptFolder)) {
        result.error = QStringLiteral("Impossibile creare la cartella delle ricevute %1")
                           .arg(QDir::toNativeSeparators(setup.keptFolder));
        return result;
    }
    quint32 uidValidity = 0;
    if (!folder.open(&uidValidity, &result.error))
        return result;
    const ReceiptFolderMark mark = journal.receiptFolder(setup.folderKey);
    // A folder renumbered (its UIDVALIDITY changed) is read again from the
    // start; the receipts already kept are known by their SHA-256.
    const quint32 after = mark.uidValidity == uidValidity ? mark.lastUid : 0;
    Reading reading(journal, setup);
    reading.startAfter(after);
    QString error;
    const bool read = folder.readAfter(
        after, largestReceipt, [&](const MailFolder::Message &message) { reading.take(message, result); },
        &error);
    // The order of the tests matters: syncKept runs only when the folder was read to its end and
    // each file was written. Files left by a failed check do no harm to the next, since keep finds
    // them under the same name.
    if (!read || !reading.failure().isEmpty() || !reading.syncKept()) {
        result.error = read ? reading.failure() : error;
        return result;
    }
    // Runs even when no receipt counted, so that the mark moves past the messages already read.
    if (!journal.recordReceipts(setup.folderKey, { uidValidity, reading.lastUid() }, reading.kept(),
            reading.states(), &result.error))
        return result;
    return result;
}

ReceiptCheck::LetterDelivery ReceiptCheck::stateOf(
    const DeliveryEntry &entry, const DeliveryJournal &journal, const QDateTime &now)
{
    LetterDelivery letter;
    // Other letters keep an empty state, which totals counts under no heading.
    if (entry.messageId.isEmpty()
        || (entry.state != DeliveryState::sent && entry.state != DeliveryState::uncertain))
        return letter;
    QHash<QString, AddressDelivery> known;
    for (const AddressDelivery &delivery : journal.deliveries(entry.messageId))
        known.insert(delivery.address, delivery);
    QStringList reasons;
    // One past the last rank, so the first address with a listed state always replaces it.
    qsizetype worst = byRank().size();
    for (const QString &address : addressesOf(entry)) {
        AddressDelivery delivery = known.value(address);
        if (delivery.state.isEmpty())
            delivery = { entry.messageId, address, ReceiptState::sent, {}, {}, {}, {}, {} };
        // Changes only the local copy; the journal still says accepted.
        if (delivery.state == ReceiptState::accepted && delivery.accepted.isValid()
            && delivery.accepted.secsTo(now) >= noReceiptSeconds)
            delivery.state = ReceiptState::noReceipt;
        letter.addresses.append(delivery);
        const qsizetype rank = byRank().indexOf(delivery.state);
        // Of equals, the latest date: when the last address was delivered.
        if (rank < worst || (rank == worst && delivery.date > letter.date)) {
            worst = rank;
            letter.state = delivery.state;
            letter.date = delivery.date;
            letter.providerId = delivery.providerId;
            letter.receipt = delivery.receipt;
        }
        if (!delivery.reason.isEmpty())
            reasons.append(delivery.reason);
    }
    if (letter.addresses.size() == 1) {
        // A single address needs no prefix; value(0) gives an empty string when there is no
        // reason.
        letter.reason = reasons.value(0);
    } else {
        QStringList each;
        for (const AddressDelivery &delivery : std::as_const(letter.addresses)) {
            if (!delivery.reason.isEmpty())
                each.append(QStringLiteral("%1: %2").arg(delivery.address, delivery.reason));
        }
        letter.reason = each.join(QStringLiteral("; "));
    }
    return letter;
}

QList<DeliveryEntry> ReceiptCheck::withDeliveries(
    const QList<DeliveryEntry> &entries, const DeliveryJournal &journal, const QDateTime &now)
{
    QList<DeliveryEntry> filled = entries;
    for (DeliveryEntry &entry : filled) {
        const LetterDelivery delivery = stateOf(entry, journal, now);
        entry.delivery = delivery.state;
        // Set only when every address was delivered, as any other state would rank worse; the date
        // is then the latest of them.
        entry.deliveredAt = delivery.state == ReceiptState::delivered ? delivery.date : QDateTime();
        entry.providerId = delivery.providerId;
        entry.deliveryReason = delivery.reason;
        entry.receipt = delivery.receipt;
    }
    return filled;
}

// Counts the delivery column that withDeliveries fills, so rows must pass through it first. The
// counts can add up to less than the number of rows, as those with an empty state are left out.
QString ReceiptCheck::totals(const QList<DeliveryEntry> &entries, qsizetype unrecognised)
{
    const auto count = [&entries](const QString &state) {
        return std::count_if(entries.cbegin(), entries.cend(),
            [&state](const DeliveryEntry &entry) { return entry.delivery == state; });
    };
    QStringList parts { QStringLiteral("Consegnate %1").arg(count(ReceiptState::delivered)),
        QStringLiteral("mancata consegna %1").arg(count(ReceiptState::notDelivered)),
        QStringLiteral("non recapitate %1").arg(count(ReceiptState::bounced)),
        QStringLiteral("non accettate %1").arg(count(ReceiptState::notAccepted)),
        QStringLiteral("virus %1").arg(count(ReceiptState::virus)),
        QStringLiteral("da verificare (nessuna ricevuta) %1").arg(count(ReceiptState::noReceipt)),
        QStringLiteral("accettate %1").arg(count(ReceiptState::accepted)),
        QStringLiteral("inviate senza ricevute %1").arg(count(ReceiptState::sent)) };
    parts.append(QStringLiteral("ricevute non riconosciute: %1").arg(unrecognised));
    return parts.join(QStringLiteral(", "));
}
