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
        Recipient filled = m_filled.value(keyOf(letter), letter);
        if (letter.equipment != EquipmentRecordData())
            filled.equipment = letter.equipment;
        return filled;
    }

    LetterSink &m_next;
    QHash<LetterKey, Recipient> m_filled;
};

} // namespace

MailRun::MailRun(Setup setup, const Archive &archive, const QList<Recipient> &letters)
    : m_setup(std::move(setup))
    , m_given(letters)
{
    const bool withEquipment = m_setup.texts.usesEquipment();
    for (const Recipient &given : letters) {
        Recipient letter = given;
        letter.client = GetItemCliente(archive, letter.clientId);
        // The merge reads no client row twice; a client the archive lacks
        // goes to it as given, for it to report.
        m_forMerge.append(letter.isFilled() ? letter : given);
        if (!letter.isFilled())
            letter.client.ID = letter.clientId.text();
        if (letter.hasEquipment() || withEquipment)
            letter.equipment = m_setup.equipmentFor ? m_setup.equipmentFor(letter)
                                                    : presetOrOnlyEquipment(archive, letter);
        m_filled.append(letter);
    }
    if (!m_setup.dryRunFolder.isEmpty())
        return;
    const MailSettings &settings = m_setup.settings;
    m_transport = std::make_unique<SmtpTransport>(
        MailServer { settings.server, settings.user, m_setup.password, settings.caFile });
    if (!m_setup.imapSent.isEmpty())
        m_sentFolder = std::make_unique<ImapSentFolder>(
            MailServer { m_setup.imapSent, settings.user, m_setup.password, settings.caFile });
}

MailRun::~MailRun() = default;

EquipmentRecordData MailRun::presetOrOnlyEquipment(const Archive &archive, const Recipient &letter)
{
    if (letter.hasEquipment())
        return GetDatiAuto(archive, letter.clientId, QString::number(letter.autoid));
    const QList<EquipmentRow> rows = ListEquipment(archive, letter.clientId);
    return rows.size() == 1 ? rows.first().record : EquipmentRecordData();
}

bool MailRun::openJournal(QString *error)
{
    if (!m_setup.dryRunFolder.isEmpty()) {
        makeDelivery();
        return true;
    }
    m_journal = DeliveryJournal::open(
        m_setup.journalPath.isEmpty() ? DeliveryJournal::defaultPath() : m_setup.journalPath, error);
    if (!m_journal)
        return false;
    QFile prototype(m_setup.prototypePath);
    QByteArray content;
    if (prototype.open(QIODevice::ReadOnly))
        content = prototype.readAll();
    QStringList letterKeys;
    for (const Recipient &letter : std::as_const(m_given))
        letterKeys.append(letter.clientId.text() + QLatin1Char('/') + QString::number(letter.autoid));
    const MailSettings &settings = m_setup.settings;
    m_runKey = DeliveryKeys::runKey(content, m_setup.texts, letterKeys,
        { settings.server, settings.user, settings.senderName, settings.senderAddress, settings.replyTo });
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
    m_delivery = std::make_unique<MailDelivery>(
        setup, m_transport.get(), m_sentFolder.get(), m_journal.get(), m_clock, m_setup.wait);
    m_mailSink = std::make_unique<MailSink>(*m_delivery);
    m_sink = std::make_unique<PrefilledSink>(*m_mailSink, m_filled);
}

qsizetype MailRun::alreadySent() const
{
    if (!m_journal)
        return 0;
    return std::count_if(m_filled.cbegin(), m_filled.cend(), [this](const Recipient &letter) {
        const std::optional<DeliveryEntry> earlier
            = m_journal->find(m_runKey, DeliveryKeys::letterKey(letter.client, letter.equipment));
        return earlier && earlier->state == DeliveryState::sent;
    });
}

qsizetype MailRun::inDoubt() const
{
    if (!m_delivery)
        return 0;
    return std::count_if(m_filled.cbegin(), m_filled.cend(), [this](const Recipient &letter) {
        return m_delivery->isSettled(letter.client, letter.equipment);
    }) - alreadySent();
}

SendOutcome MailRun::connect()
{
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
        if (wanted && !wanted(letter))
            continue;
        looked.append(letter);
        if (!m_delivery->isSettled(letter.client, letter.equipment))
            toMake.append(m_forMerge.at(i));
    }
    // Letters an earlier run settled keep their outcome in this run's report.
    for (const Recipient &letter : std::as_const(looked))
        m_delivery->settled(letter.client, letter.equipment);
    return toMake;
}

LetterSink &MailRun::sink()
{
    return *m_sink;
}

const QList<DeliveryEntry> &MailRun::entries() const
{
    return m_delivery->entries();
}

QList<Recipient> MailRun::unsendable() const
{
    QList<Recipient> given;
    for (const Recipient &unsendable : m_mailSink->unsendable()) {
        const auto found = std::find_if(m_given.cbegin(), m_given.cend(),
            [&](const Recipient &letter) { return keyOf(letter) == keyOf(unsendable); });
        given.append(found != m_given.cend() ? *found : unsendable);
    }
    return given;
}
