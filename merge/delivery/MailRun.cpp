/*
 * Fills a batch of letters with client rows and equipment, then carries it through mail delivery.
 * The constructor reads the archive and sets up a connection for each lane, openJournal gives the
 * lanes one journal and creates their deliveries, and begin leaves out the letters already settled
 * and builds the sink for the others. The steps go in that order, since begin and sink dereference
 * what the earlier ones create. Two aligned lists run through it: m_filled, from which the journal
 * keys are made, and m_forMerge, which goes back to the caller to be written.
 */
#include "merge/delivery/MailRun.h"

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/MailSink.h"
#include "platform/mail/SmtpTransport.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QSet>
#include <algorithm>

namespace {

using LetterKey = QPair<ClientId, qint64>;
LetterKey keyOf(const Recipient &letter)
{
    return { letter.clientId, letter.autoid };
}

// Hands the mail sink each finished letter with the client row and
// equipment read before the run, so that the journal keys a letter as the
// check for letters already settled did, and the message texts find the
// equipment even when the prototype names none. Equipment the merge chose
// (the user's answer, for a client with several pieces) is the letter's.
class PrefilledSink : public LetterSink
{
public:
    // `next` is held by reference and must outlive this sink; the letters are copied, so the list
    // need not. Of two letters with the same client and autoid the later replaces the earlier, and
    // both are then passed on with its row and equipment.
    PrefilledSink(LetterSink &next, const QList<Recipient> &filled)
        : m_next(next)
    {
        for (const Recipient &letter : filled)
            m_filled.insert(keyOf(letter), letter);
    }

    void letterReady(const Recipient &letter, const QString &file) override
    {
        m_next.letterReady(withPrefill(letter), file);
    }
    void letterFailed(const Recipient &letter, const QString &reason) override
    {
        m_next.letterFailed(withPrefill(letter), reason);
    }

private:
    Recipient withPrefill(const Recipient &letter) const
    {
        // A letter that was not among the filled ones is passed on as it came.
        Recipient filled = m_filled.value(keyOf(letter), letter);
        // A default record counts as no choice, so it does not wipe the equipment read before the
        // run.
        if (letter.equipment != EquipmentRecordData())
            filled.equipment = letter.equipment;
        return filled;
    }

    LetterSink &m_next;
    QHash<LetterKey, Recipient> m_filled;
};

} // namespace

// `archive` is used only in here and not kept, so all rows and the answers of equipmentFor are
// taken once, before the journal is opened.
MailRun::MailRun(Setup setup, const Archive &archive, const QList<Recipient> &letters)
    : m_setup(std::move(setup))
    , m_given(letters)
{
    // Read from m_setup, because `setup` was moved from in the initializer list.
    const bool withEquipment = m_setup.texts.usesEquipment();
    for (const Recipient &given : letters) {
        Recipient letter = given;
        letter.client = GetItemCliente(archive, letter.clientId);
        // The merge reads no client row twice; a client the archive lacks
        // goes to it as given, for it to report.
        m_forMerge.append(letter.isFilled() ? letter : given);
        // With no row found, the ID is set by hand, so that the letter goes on to the journal and
        // the report with at least its client's ID.
        if (!letter.isFilled())
            letter.client.ID = letter.clientId.text();
        // Comes after the client row, which equipmentFor can then use, and after the append to
        // m_forMerge, so the merge does not see the equipment found here.
        if (letter.hasEquipment() || withEquipment)
            letter.equipment = m_setup.equipmentFor ? m_setup.equipmentFor(letter)
                                                    : presetOrOnlyEquipment(archive, letter);
        m_filled.append(letter);
    }
    const bool dryRun = !m_setup.dryRunFolder.isEmpty();
    const MailSettings &settings = m_setup.settings;
    // Zero lanes still make one Lane to hold the single connection, while m_setup.lanes stays 0,
    // by which begin knows to mail on the writer's thread.
    m_lanes.resize(std::size_t(std::max(1, m_setup.lanes)));
    for (MailLanes::Lane &lane : m_lanes) {
        // A dry run keeps its lanes with null transports, since makeDelivery creates one delivery
        // for each lane.
        if (dryRun)
            continue;
        lane.transport = std::make_unique<SmtpTransport>(
            MailServer { settings.server, settings.user, m_setup.password, settings.caFile });
        if (!m_setup.imapSent.isEmpty())
            lane.sentFolder = std::make_unique<ImapSentFolder>(
                MailServer { m_setup.imapSent, settings.user, m_setup.password, settings.caFile });
    }
    // A plain pointer is enough: when begin moves the lanes away, the unique_ptr changes hands but
    // the transport it owns stays at the same address.
    m_transport = m_lanes.front().transport.get();
}

// Defined here because the header only declares MailSink and LetterSink, and a unique_ptr needs
// the full type to delete its object.
MailRun::~MailRun() = default;

EquipmentRecordData MailRun::presetOrOnlyEquipment(const Archive &archive, const Recipient &letter)
{
    if (letter.hasEquipment())
        return GetDatiAuto(archive, letter.clientId, QString::number(letter.autoid));
    const QList<EquipmentRow> rows = ListEquipment(archive, letter.clientId);
    // Exactly one row settles the choice; with none, or with two or more, the default record
    // stands for no equipment.
    return rows.size() == 1 ? rows.first().record : EquipmentRecordData();
}

bool MailRun::openJournal(QString *error)
{
    // A dry run leaves m_journal null and m_runKey empty, so alreadySent answers 0.
    if (!m_setup.dryRunFolder.isEmpty()) {
        makeDelivery();
        return true;
    }
    // One for every lane: the lanes' "in invio" rows share their disk syncs.
    const QString journalPath
        = m_setup.journalPath.isEmpty() ? DeliveryJournal::defaultPath() : m_setup.journalPath;
    // On failure no delivery is made and m_delivery stays null, so begin must not follow a false
    // result.
    const std::shared_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalPath, error);
    if (!journal)
        return false;
    for (MailLanes::Lane &lane : m_lanes)
        lane.journal = journal;
    // The lanes share the ownership; this pointer only looks on and stays good while a lane holds
    // the journal.
    m_journal = journal.get();
    QFile prototype(m_setup.prototypePath);
    QByteArray content;
    if (prototype.open(QIODevice::ReadOnly))
        content = prototype.readAll();
    QStringList letterKeys;
    // A client whose text is "12" with autoid 3 gives "12/3". The keys come from the letters as
    // given, not as filled, so the archive's rows do not enter them.
    for (const Recipient &letter : std::as_const(m_given))
        letterKeys.append(letter.clientId.text() + QLatin1Char('/') + QString::number(letter.autoid));
    const MailSettings &settings = m_setup.settings;
    m_runKey = DeliveryKeys::runKey(content, m_setup.texts, letterKeys,
        { settings.server, settings.user, settings.senderName, settings.senderAddress, settings.replyTo });
    // Last, because the setup copies m_runKey and the deliveries take the journal pointer out of
    // each lane.
    makeDelivery();
    return true;
}

void MailRun::makeDelivery()
{
    MailDelivery::Setup setup;
    setup.prototypePath = m_setup.prototypePath;
    setup.texts = m_setup.texts;
    setup.fromName = m_setup.settings.senderName;
    setup.fromAddress = m_setup.settings.senderAddress;
    setup.replyTo = m_setup.settings.replyTo;
    setup.perMinute = m_setup.settings.perMinute;
    setup.runKey = m_runKey;
    setup.resendUncertain = m_setup.resendUncertain;
    setup.dryRunFolder = m_setup.dryRunFolder;
    setup.firstRetryWait = m_setup.firstRetryWait;
    // Each delivery points to the transport and Sent folder of its own lane, null where there is
    // none, while the journal and m_clock are common to all lanes.
    for (MailLanes::Lane &lane : m_lanes)
        lane.delivery = std::make_unique<MailDelivery>(
            setup, lane.transport.get(), lane.sentFolder.get(), lane.journal.get(), m_clock, m_setup.wait);
    m_delivery = m_lanes.front().delivery.get();
}

qsizetype MailRun::alreadySent() const
{
    // Null before openJournal and in a dry run.
    if (!m_journal)
        return 0;
    return std::count_if(m_filled.cbegin(), m_filled.cend(), [this](const Recipient &letter) {
        // The key must come from the filled client and equipment, the same two values delivery is
        // asked with; an entry in another state is not counted.
        const std::optional<DeliveryEntry> earlier
            = m_journal->find(m_runKey, DeliveryKeys::letterKey(letter.client, letter.equipment));
        return earlier && earlier->state == DeliveryState::sent;
    });
}

qsizetype MailRun::inDoubt() const
{
    if (!m_delivery)
        return 0;
    // Settled covers both the sent letters and those in doubt, so the sent ones are taken off: 5
    // settled, 3 of them sent, leave 2.
    return std::count_if(m_filled.cbegin(), m_filled.cend(), [this](const Recipient &letter) {
        return m_delivery->isSettled(letter.client, letter.equipment);
    }) - alreadySent();
}

SendOutcome MailRun::connect()
{
    // Without a transport, as in a dry run, the default outcome is returned. Otherwise only the
    // first lane's connection is tried; the others are built from the same server and login.
    if (!m_transport)
        return {};
    return m_transport->check();
}

QList<Recipient> MailRun::begin(const std::function<bool(const Recipient &)> &wanted)
{
    QList<Recipient> toMake;
    QList<Recipient> looked;
    for (qsizetype i = 0; i < m_filled.size(); ++i) {
        const Recipient &letter = m_filled.at(i);
        // An empty `wanted` lets every letter through.
        if (wanted && !wanted(letter))
            continue;
        looked.append(letter);
        // The check uses the filled letter, but the caller gets its counterpart at the same index,
        // so the two lists must never be reordered or filtered apart.
        if (!m_delivery->isSettled(letter.client, letter.equipment))
            toMake.append(m_forMerge.at(i));
    }
    // Letters an earlier run settled keep their outcome in this run's report.
    for (const Recipient &letter : std::as_const(looked))
        m_delivery->settled(letter.client, letter.equipment);
    // The lanes start only now, so that nothing else touches a delivery
    // while its thread runs.
    if (m_setup.lanes > 0) {
        // This empties m_lanes, which is one reason begin runs only once; m_delivery and m_journal
        // still point to the objects the lanes took along.
        m_sending = std::make_unique<MailLanes>(std::move(m_lanes));
        // m_sink refers to the sender or mail sink made just before it. It is declared after both
        // in the class, so it is destroyed first.
        m_sink = std::make_unique<PrefilledSink>(*m_sending, m_filled);
    } else {
        m_mailSink = std::make_unique<MailSink>(*m_delivery);
        m_sink = std::make_unique<PrefilledSink>(*m_mailSink, m_filled);
    }
    return toMake;
}

LetterSink &MailRun::sink()
{
    // Null until begin has run.
    return *m_sink;
}

void MailRun::finish()
{
    if (m_sending)
        m_sending->finish();
}

QList<DeliveryEntry> MailRun::entries() const
{
    if (!m_sending)
        return m_delivery->entries();
    QList<DeliveryEntry> entries = m_sending->entries();
    QHash<QString, qsizetype> position;
    // Lanes finish letters in no fixed order, so each journal key is mapped to its place in the
    // run; for a repeated key the last place counts.
    for (qsizetype i = 0; i < m_filled.size(); ++i)
        position.insert(DeliveryKeys::letterKey(m_filled.at(i).client, m_filled.at(i).equipment), i);
    // One past the last index: in a run of 3 letters an entry with an unknown key sorts as 3,
    // after places 0 to 2. The stable sort keeps entries of equal place in the order they came.
    const qsizetype unknown = m_filled.size();
    std::stable_sort(entries.begin(), entries.end(), [&](const DeliveryEntry &a, const DeliveryEntry &b) {
        return position.value(a.letterKey, unknown) < position.value(b.letterKey, unknown);
    });
    return entries;
}

QString MailRun::stopReason() const
{
    // Without lanes this needs the delivery that openJournal makes.
    return m_sending ? m_sending->stopReason() : m_delivery->stopReason();
}

QList<Recipient> MailRun::unsendable() const
{
    QList<Recipient> found;
    if (m_sending)
        found = m_sending->unsendable();
    else if (m_mailSink)
        found = m_mailSink->unsendable();
    // The sinks hold filled letters, so they are matched back by client and autoid to return the
    // given ones. If two given letters share a key, both are returned when either is unsendable.
    QSet<LetterKey> keys;
    for (const Recipient &unsendable : std::as_const(found))
        keys.insert(keyOf(unsendable));
    QList<Recipient> given;
    for (const Recipient &letter : m_given) {
        if (keys.contains(keyOf(letter)))
            given.append(letter);
    }
    return given;
}
