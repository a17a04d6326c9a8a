#include "merge/batch/SendByMail.h"

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/MailLanes.h"
#include "merge/batch/PaperMail.h"
#include "merge/core/LetterFileName.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/MailDelivery.h"
#include "merge/delivery/MailSettings.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"
#include "platform/print/PrintError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QTextStream>
#include <QThread>
#include <algorithm>

namespace {

// Without pacing, messages go over this many connections at once: a local
// server takes them several times faster so, and providers allow a few.
constexpr int connectionsAtOnce = 3;

// Letters converted at a time for mail: the first are ready early.
constexpr int mailShare = 40;

// The settings the window keeps, with the command line's overrides.
MailSettings effectiveSettings(const MailOptions &options)
{
    QtSettingsStore store;
    MailSettings settings = MailSettings::load(store);
    if (!options.smtp.isEmpty())
        settings.server = options.smtp;
    if (!options.smtpUser.isEmpty())
        settings.user = options.smtpUser;
    if (!options.smtpCa.isEmpty())
        settings.caFile = options.smtpCa;
    if (!options.from.isEmpty()) {
        settings.senderAddress = options.from;
        settings.senderName.clear();
    }
    if (!options.replyTo.isEmpty())
        settings.replyTo = options.replyTo;
    if (options.rate >= 0)
        settings.perMinute = options.rate;
    return settings;
}

bool usesEquipment(const MailTemplate &texts)
{
    const QString all = texts.subject + texts.body + texts.attachmentName;
    for (const MarkerField &field : MarkerCatalogue::inStepOrder(MarkerField::Group::Equipment)) {
        if (all.contains(field.searchedMarker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The equipment a letter is filled with, as the run chooses it.
EquipmentRecordData equipmentFor(const Archive &archive, const Recipient &letter, const BatchOptions &options)
{
    if (letter.hasEquipment())
        return GetDatiAuto(archive, letter.clientId, QString::number(letter.autoid));
    for (auto chosen = options.equipment.cbegin(); chosen != options.equipment.cend(); ++chosen) {
        if (ClientId(chosen.key()) == letter.clientId)
            return GetDatiAuto(archive, letter.clientId, chosen.value());
    }
    const QList<EquipmentRow> rows = ListEquipment(archive, letter.clientId);
    return rows.size() == 1 ? rows.first().record : EquipmentRecordData();
}

// Hands the mail sink each finished letter with the client row and
// equipment read before the run, so that the journal keys a letter as the
// check for letters already settled did, and the message texts find the
// equipment even when the prototype names none.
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
        m_next.letterReady(m_filled.value(keyOf(letter), letter), file);
    }
    void letterFailed(const Recipient &letter, const QString &reason) override
    {
        m_next.letterFailed(m_filled.value(keyOf(letter), letter), reason);
    }

private:
    using Key = QPair<ClientId, qint64>;
    static Key keyOf(const Recipient &letter) { return { letter.clientId, letter.autoid }; }

    LetterSink &m_next;
    QHash<Key, Recipient> m_filled;
};

// The entries of the lanes in the order of the run's letters.
QList<DeliveryEntry> inLetterOrder(QList<DeliveryEntry> entries, const QList<Recipient> &letters)
{
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < letters.size(); ++i)
        position.insert(DeliveryKeys::letterKey(letters.at(i).client, letters.at(i).equipment), i);
    std::stable_sort(entries.begin(), entries.end(), [&](const DeliveryEntry &a, const DeliveryEntry &b) {
        return position.value(a.letterKey, letters.size()) < position.value(b.letterKey, letters.size());
    });
    return entries;
}

} // namespace

int sendByMail(const BatchOptions &options, const Archive &archive, const QList<Recipient> &letters,
    LetterWriter &writer, Printer &printer, const QString &document, QTextStream &out, QTextStream &err)
{
    const MailOptions &mail = options.mail;
    const auto fail = [&err](const QString &line) {
        err << "plicora-merge: " << line << Qt::endl;
        return int(BatchOptions::Failed);
    };
    const bool dryRun = !mail.dryRun.isEmpty();
    const MailSettings settings = effectiveSettings(mail);
    if (!MailAddress::isMailbox(settings.senderAddress))
        return fail(settings.senderAddress.isEmpty()
                ? QStringLiteral(
                    "Manca il mittente: indicarlo con --from INDIRIZZO o nelle impostazioni della posta")
                : QStringLiteral("Mittente non valido: %1").arg(settings.senderAddress));
    if (!settings.replyTo.isEmpty() && !MailAddress::isMailbox(settings.replyTo))
        return fail(QStringLiteral("Indirizzo per le risposte non valido: %1").arg(settings.replyTo));

    MailTemplate texts;
    texts.subject = mail.subject;
    texts.attachmentName = mail.attachmentName;
    if (!mail.bodyFile.isEmpty()) {
        QFile body(mail.bodyFile);
        if (!body.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Impossibile leggere il testo del messaggio %1: %2")
                            .arg(QDir::toNativeSeparators(mail.bodyFile), body.errorString()));
        texts.body = QString::fromUtf8(body.readAll());
    }
    if (dryRun && !QFileInfo(mail.dryRun).isDir() && !QDir().mkpath(mail.dryRun))
        return fail(
            QStringLiteral("Impossibile creare la cartella %1").arg(QDir::toNativeSeparators(mail.dryRun)));
    if (!mail.report.isEmpty()) {
        if (const QString problem = SafeWrite::refusal(QFileInfo(mail.report).absoluteFilePath());
            !problem.isEmpty())
            return fail(problem);
    }

    // A printer for the letters that cannot go by mail that would not
    // print them is said before any mail goes.
    if (options.print) {
        try {
            PaperMail::checkPrinter(printer, options);
        } catch (const PrintError &e) {
            return fail(e.description());
        }
    }

    // Login first: a refused password or an untrusted certificate ends the
    // run before any letter is made.
    MailServer server;
    std::unique_ptr<SmtpTransport> transport;
    std::unique_ptr<DeliveryJournal> journal;
    QString runKey;
    if (!dryRun) {
        if (settings.server.isEmpty())
            return fail(
                QStringLiteral("Manca il server di posta: indicarlo con --smtp URL o nelle impostazioni "
                               "della posta"));
        server = { settings.server, settings.user, {}, settings.caFile };
        if (!server.user.isEmpty()) {
            QString error;
            SystemPasswordSource passwords;
            const std::optional<QString> password = passwords.password(server.url, server.user, &error);
            if (!password)
                return fail(error);
            server.password = *password;
        }
        transport = std::make_unique<SmtpTransport>(server);
        if (const SendOutcome check = transport->check(); !check.accepted())
            return fail(QStringLiteral("Invio non avviato: %1").arg(check.reply));
        QString error;
        journal = DeliveryJournal::open(DeliveryJournal::defaultPath(), &error);
        if (!journal)
            return fail(error);
        QFile prototype(options.prototype);
        prototype.open(QIODevice::ReadOnly);
        QStringList letterKeys;
        for (const Recipient &letter : letters)
            letterKeys.append(letter.clientId.text() + QLatin1Char('/') + QString::number(letter.autoid));
        runKey = DeliveryKeys::runKey(prototype.readAll(), texts, letterKeys,
            { settings.server, settings.user, settings.senderName, settings.senderAddress,
                settings.replyTo });
    }

    SystemClock clock;
    MailDelivery::Setup setup;
    setup.prototypePath = options.prototype;
    setup.texts = texts;
    setup.fromName = settings.senderName;
    setup.fromAddress = settings.senderAddress;
    setup.replyTo = settings.replyTo;
    setup.perMinute = settings.perMinute;
    setup.runKey = runKey;
    setup.resendUncertain = mail.resendUncertain;
    setup.dryRunFolder = mail.dryRun;
    const MailDelivery::Wait wait = [](std::chrono::milliseconds wait) {
        // In slices, so that an interruption is not kept waiting.
        for (qint64 left = wait.count(); left > 0 && !BatchInterruption::requested(); left -= 200)
            QThread::msleep(std::min<qint64>(left, 200));
    };
    // Connections side by side only where nothing paces the handovers: a
    // provider that counts messages a minute counts connections too.
    const int laneCount = dryRun || settings.perMinute > 0 ? 1 : connectionsAtOnce;
    std::vector<MailLanes::Lane> lanes;
    for (int i = 0; i < laneCount; ++i) {
        MailLanes::Lane lane;
        if (!dryRun) {
            lane.transport = i == 0 ? std::move(transport) : std::make_unique<SmtpTransport>(server);
            if (!mail.imapSent.isEmpty())
                lane.sentFolder = std::make_unique<ImapSentFolder>(
                    MailServer { mail.imapSent, server.user, server.password, server.caFile });
            QString error;
            lane.journal
                = i == 0 ? std::move(journal) : DeliveryJournal::open(DeliveryJournal::defaultPath(), &error);
            if (!lane.journal)
                return fail(error);
        }
        lane.delivery = std::make_unique<MailDelivery>(
            setup, lane.transport.get(), lane.sentFolder.get(), lane.journal.get(), clock, wait);
        lanes.push_back(std::move(lane));
    }
    // The first lane also answers for the letters an earlier run settled.
    MailDelivery &delivery = *lanes.front().delivery;

    // Each letter with the client row and equipment it is filled with; a
    // letter this run already sent (or left in doubt) needs no new PDF.
    const bool withEquipment = usesEquipment(texts);
    QList<Recipient> filled;
    QList<Recipient> toMake;
    for (const Recipient &given : letters) {
        Recipient letter = given;
        letter.client = GetItemCliente(archive, letter.clientId);
        // The merge reads no client row twice; a client the archive lacks
        // is left for the merge to report.
        const Recipient forMerge = letter.isFilled() ? letter : given;
        if (!letter.isFilled())
            letter.client.ID = letter.clientId.text();
        if (letter.hasEquipment() || withEquipment)
            letter.equipment = equipmentFor(archive, letter, options);
        filled.append(letter);
        if (!delivery.isSettled(letter.client, letter.equipment))
            toMake.append(forMerge);
    }
    // Letters an earlier run settled keep their outcome in this run's report.
    for (const Recipient &letter : std::as_const(filled))
        delivery.settled(letter.client, letter.equipment);

    MailLanes sink(std::move(lanes));
    // Smaller shares finish one after another, so the first letters go
    // while the offices make the rest. (A duplex run keeps its one share,
    // for the letters it prints.)
    if (!options.duplex)
        writer.setShareSize(1, mailShare);
    if (!toMake.isEmpty()) {
        PrefilledSink prefilled(sink, filled);
        writer.writeEach(toMake, QStringLiteral("pdf"), prefilled);
    }
    sink.finish();
    const QList<DeliveryEntry> entries = inLetterOrder(sink.entries(), filled);

    QString error;
    if (!mail.report.isEmpty()
        && !SafeWrite::replace(
            QFileInfo(mail.report).absoluteFilePath(), DeliveryReport::csv(entries), &error))
        err << "plicora-merge: " << error << Qt::endl;

    // The letters that cannot go by mail, to print, as they were chosen: the
    // merge reads their clients again and warns of one the archive lacks.
    QList<Recipient> toPrint;
    const QList<Recipient> unsendable = sink.unsendable();
    for (const Recipient &letter : letters) {
        if (std::any_of(unsendable.cbegin(), unsendable.cend(), [&](const Recipient &cannot) {
                return cannot.clientId == letter.clientId && cannot.autoid == letter.autoid;
            }))
            toPrint.append(letter);
    }
    bool unsendableWritten = toPrint.isEmpty();
    std::optional<int> printJob;
    QString printProblem; // the mail went out all the same: told after its totals
    if (!toPrint.isEmpty() && !BatchInterruption::requested()) {
        if (!options.out.isEmpty() || options.print) {
            writer.writeOne(toPrint, document);
            unsendableWritten = true;
            try {
                if (options.print)
                    printJob = PaperMail::print(printer, options, document, QStringLiteral("Lettere"));
            } catch (const PrintError &e) {
                printProblem = e.description();
                unsendableWritten = false;
            }
        } else if (!options.split.isEmpty()) {
            const QString folder = QFileInfo(options.split).absoluteFilePath();
            if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
                return fail(QStringLiteral("Impossibile creare la cartella %1")
                                .arg(QDir::toNativeSeparators(folder)));
            FolderSink folderSink(folder, toPrint, options.format);
            writer.writeEach(toPrint, options.format, folderSink);
            unsendableWritten = folderSink.failures().isEmpty();
        }
    }

    if (!options.quiet) {
        out << DeliveryReport::totals(entries) << Qt::endl;
        if (printJob)
            out << PaperMail::printedLine(options, *printJob) << Qt::endl;
        else if (options.print && toPrint.isEmpty())
            out << QStringLiteral("Nessuna lettera da stampare") << Qt::endl;
    }
    for (const DeliveryEntry &entry : entries) {
        if (entry.state == DeliveryState::sent || entry.state == DeliveryState::written)
            continue;
        const QString address
            = entry.address.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(entry.address);
        const QString reply = entry.reply.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.reply);
        err << QStringLiteral("  %1 %2%3: %4%5")
                   .arg(entry.clientId, entry.clientName, address, entry.state, reply)
            << Qt::endl;
    }
    for (const DeliveryEntry &entry : entries) {
        if (!entry.sentCopy.isEmpty())
            err << QStringLiteral("  %1 %2: %3").arg(entry.clientId, entry.clientName, entry.sentCopy)
                << Qt::endl;
    }
    if (const QString stopped = sink.stopReason(); !stopped.isEmpty())
        return fail(stopped);
    if (!printProblem.isEmpty())
        return fail(printProblem);

    const bool allDone = std::all_of(entries.cbegin(), entries.cend(), [&](const DeliveryEntry &entry) {
        if (entry.state == DeliveryState::noAddress || entry.state == DeliveryState::invalidAddress)
            return unsendableWritten && (!options.out.isEmpty() || !options.split.isEmpty() || options.print);
        return entry.state == DeliveryState::sent || entry.state == DeliveryState::written;
    });
    return allDone && entries.size() == letters.size() ? int(BatchOptions::Written)
                                                       : int(BatchOptions::Failed);
}
