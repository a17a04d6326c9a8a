#include "merge/batch/SendByMail.h"

#include "archive/core/Archive.h"
#include "archive/core/ClientRecord.h"
#include "archive/core/EquipmentRecord.h"
#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/PaperMail.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/MailRun.h"
#include "merge/delivery/MailSettings.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/SafeWrite.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/PasswordSource.h"
#include "platform/print/PrintError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <algorithm>

namespace {

// Without pacing, messages go over this many connections at once: a local
// server takes them several times faster so, and providers allow a few.
constexpr int connectionsAtOnce = 4;

// Letters converted at a time for mail: small shares have the first
// letters ready early and leave few to send after the last conversion, but
// each costs an office a document to load, which a machine with few
// processors pays for in the time it has for the mail: about three shares
// an office, within these bounds.
constexpr int leastMailShare = 40;
constexpr int mostMailShare = 100;
constexpr int mailSharesPerOffice = 3;

int mailShare(qsizetype letters, int offices)
{
    return int(std::clamp<qsizetype>(
        letters / (qsizetype(offices) * mailSharesPerOffice), leastMailShare, mostMailShare));
}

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

// The equipment a letter's message is filled with, as the run chooses it:
// --equipment first.
EquipmentRecordData equipmentFor(const Archive &archive, const Recipient &letter, const BatchOptions &options)
{
    if (!letter.hasEquipment()) {
        for (auto chosen = options.equipment.cbegin(); chosen != options.equipment.cend(); ++chosen) {
            if (ClientId(chosen.key()) == letter.clientId)
                return GetDatiAuto(archive, letter.clientId, chosen.value());
        }
    }
    return MailRun::presetOrOnlyEquipment(archive, letter);
}

} // namespace

int sendByMail(const BatchOptions &options, const Archive &archive, const QList<Recipient> &letters,
    LetterWriter &writer, Printer &printer, const QString &document, PasswordSource &passwords,
    QTextStream &out, QTextStream &err)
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

    MailRun::Setup setup;
    setup.prototypePath = options.prototype;
    setup.texts = texts;
    setup.settings = settings;
    setup.imapSent = mail.imapSent;
    setup.resendUncertain = mail.resendUncertain;
    setup.dryRunFolder = mail.dryRun;
    setup.equipmentFor = [&](const Recipient &letter) { return equipmentFor(archive, letter, options); };
    setup.wait = [](std::chrono::milliseconds wait) {
        // In slices, so that an interruption is not kept waiting.
        for (qint64 left = wait.count(); left > 0 && !BatchInterruption::requested(); left -= 200)
            QThread::msleep(std::min<qint64>(left, 200));
    };
    // Connections side by side only where nothing paces the handovers: a
    // provider that counts messages a minute counts connections too.
    setup.lanes = dryRun || settings.perMinute > 0 ? 1 : connectionsAtOnce;
    if (!dryRun) {
        if (settings.server.isEmpty())
            return fail(
                QStringLiteral("Manca il server di posta: indicarlo con --smtp URL o nelle impostazioni "
                               "della posta"));
        if (!settings.user.isEmpty()) {
            QString error;
            const std::optional<QString> password
                = passwords.password(settings.server, settings.user, &error);
            if (!password)
                return fail(error);
            setup.password = *password;
        }
    }

    // Login first: a refused password or an untrusted certificate ends the
    // run before any letter is made.
    MailRun run(setup, archive, letters);
    if (const SendOutcome check = run.connect(); !check.accepted())
        return fail(QStringLiteral("Invio non avviato: %1").arg(check.reply));
    if (QString error; !run.openJournal(&error))
        return fail(error);
    // Smaller shares finish one after another, so the first letters go
    // while the offices make the rest. (A duplex run keeps its one share,
    // for the letters it prints.)
    if (const QList<Recipient> toMake = run.begin(); !toMake.isEmpty()) {
        if (!options.duplex)
            writer.setShareSize(1, mailShare(toMake.size(), writer.jobs()));
        writer.writeEach(toMake, QStringLiteral("pdf"), run.sink());
    }
    run.finish();
    const QList<DeliveryEntry> entries = run.entries();

    QString error;
    if (!mail.report.isEmpty()
        && !SafeWrite::replace(
            QFileInfo(mail.report).absoluteFilePath(), DeliveryReport::csv(entries), &error))
        err << "plicora-merge: " << error << Qt::endl;

    // The letters that cannot go by mail, to print, as they were chosen: the
    // merge reads their clients again and warns of one the archive lacks.
    const QList<Recipient> toPrint = run.unsendable();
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
    if (const QString stopped = run.stopReason(); !stopped.isEmpty())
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
