#include "merge/batch/SendByMail.h"

#include "archive/core/Archive.h"
#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/LetterWriter.h"
#include "merge/core/LetterFileName.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/MailDelivery.h"
#include "merge/delivery/MailSettings.h"
#include "merge/delivery/MailSink.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

namespace {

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
    if (const auto chosen = options.equipment.constFind(letter.clientId);
        chosen != options.equipment.constEnd())
        return GetDatiAuto(archive, letter.clientId, chosen.value());
    const QList<EquipmentEntry> rows = ListDatiAuto(archive, letter.clientId);
    if (rows.size() == 1)
        return GetDatiAuto(archive, letter.clientId, QString::number(rows.first().autoid));
    return {};
}

} // namespace

int sendByMail(const BatchOptions &options, const Archive &archive, const QList<Recipient> &letters,
    LetterWriter &writer, const QString &workFolder, QTextStream &out, QTextStream &err)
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

    // Login first: a refused password or an untrusted certificate ends the
    // run before any letter is made.
    std::unique_ptr<SmtpTransport> transport;
    std::unique_ptr<ImapSentFolder> sentFolder;
    std::unique_ptr<DeliveryJournal> journal;
    QString runKey;
    if (!dryRun) {
        if (settings.server.isEmpty())
            return fail(
                QStringLiteral("Manca il server di posta: indicarlo con --smtp URL o nelle impostazioni "
                               "della posta"));
        MailServer server { settings.server, settings.user, {}, settings.caFile };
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
        if (!mail.imapSent.isEmpty())
            sentFolder = std::make_unique<ImapSentFolder>(
                MailServer { mail.imapSent, server.user, server.password, server.caFile });
        QString error;
        journal = DeliveryJournal::open(DeliveryJournal::defaultPath(), &error);
        if (!journal)
            return fail(error);
        QFile prototype(options.prototype);
        prototype.open(QIODevice::ReadOnly);
        QStringList letterKeys;
        for (const Recipient &letter : letters)
            letterKeys.append(letter.clientId + QLatin1Char('/') + QString::number(letter.autoid));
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
    MailDelivery delivery(
        setup, transport.get(), sentFolder.get(), journal.get(), clock, [](std::chrono::milliseconds wait) {
            // In slices, so that an interruption is not kept waiting.
            for (qint64 left = wait.count(); left > 0 && !BatchInterruption::requested(); left -= 200)
                QThread::msleep(std::min<qint64>(left, 200));
        });
    MailSink sink(delivery);

    // Each letter with the client row and equipment it is filled with; a
    // letter this run already sent (or left in doubt) needs no new PDF.
    const bool withEquipment = usesEquipment(texts);
    QList<Recipient> filled;
    QList<Recipient> toMake;
    for (const Recipient &given : letters) {
        Recipient letter = given;
        letter.client = GetItemCliente(archive, letter.clientId);
        if (letter.client.ID.isEmpty())
            letter.client.ID = letter.clientId;
        if (letter.hasEquipment() || withEquipment)
            letter.equipment = equipmentFor(archive, letter, options);
        filled.append(letter);
        if (!delivery.isSettled(letter.client, letter.equipment))
            toMake.append(given);
    }

    const QString pdfFolder = workFolder + QStringLiteral("/mail");
    QDir().mkpath(pdfFolder);
    const QList<LetterWriter::Failure> failures = toMake.isEmpty()
        ? QList<LetterWriter::Failure>()
        : writer.writeEach(toMake, pdfFolder, QStringLiteral("pdf"));
    // The names writeEach gave, in the same order.
    LetterFileName names;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (BatchInterruption::requested())
            break;
        const Recipient &letter = filled.at(i);
        if (delivery.settled(letter.client, letter.equipment))
            continue;
        const QString file = QDir(pdfFolder).filePath(names.next(letters.at(i), QStringLiteral("pdf")));
        const auto failed = std::find_if(failures.cbegin(), failures.cend(),
            [&](const LetterWriter::Failure &failure) { return failure.letter == letters.at(i); });
        if (failed != failures.cend())
            sink.letterFailed(letter, failed->reason);
        else
            sink.letterReady(letter, file);
        QFile::remove(file);
    }

    QString error;
    if (!mail.report.isEmpty()
        && !SafeWrite::replace(
            QFileInfo(mail.report).absoluteFilePath(), DeliveryReport::csv(delivery.entries()), &error))
        err << "plicora-merge: " << error << Qt::endl;

    // The letters that cannot go by mail, to print.
    bool unsendableWritten = sink.unsendable().isEmpty();
    if (!sink.unsendable().isEmpty() && !BatchInterruption::requested()) {
        if (!options.out.isEmpty()) {
            writer.writeOne(sink.unsendable(), QFileInfo(options.out).absoluteFilePath());
            unsendableWritten = true;
        } else if (!options.split.isEmpty()) {
            const QString folder = QFileInfo(options.split).absoluteFilePath();
            if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
                return fail(QStringLiteral("Impossibile creare la cartella %1")
                                .arg(QDir::toNativeSeparators(folder)));
            unsendableWritten = writer.writeEach(sink.unsendable(), folder, options.format).isEmpty();
        }
    }

    if (!options.quiet)
        out << DeliveryReport::totals(delivery.entries()) << Qt::endl;
    for (const DeliveryEntry &entry : delivery.entries()) {
        if (entry.state == DeliveryState::sent || entry.state == DeliveryState::written)
            continue;
        const QString address
            = entry.address.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(entry.address);
        const QString reply = entry.reply.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.reply);
        err << QStringLiteral("  %1 %2%3: %4%5")
                   .arg(entry.clientId, entry.clientName, address, entry.state, reply)
            << Qt::endl;
    }
    for (const DeliveryEntry &entry : delivery.entries()) {
        if (!entry.sentCopy.isEmpty())
            err << QStringLiteral("  %1 %2: %3").arg(entry.clientId, entry.clientName, entry.sentCopy)
                << Qt::endl;
    }
    if (delivery.stopped())
        return fail(delivery.stopReason());

    const bool allDone = std::all_of(
        delivery.entries().cbegin(), delivery.entries().cend(), [&](const DeliveryEntry &entry) {
            if (entry.state == DeliveryState::noAddress || entry.state == DeliveryState::invalidAddress)
                return unsendableWritten && (!options.out.isEmpty() || !options.split.isEmpty());
            return entry.state == DeliveryState::sent || entry.state == DeliveryState::written;
        });
    return allDone && delivery.entries().size() == letters.size() ? int(BatchOptions::Written)
                                                                  : int(BatchOptions::Failed);
}
