#include "merge/batch/SendByMail.h"

#include "merge/batch/BatchInterruption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/PaperMail.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/DeliveryRun.h"
#include "merge/fax/FaxGatewayChannel.h"
#include "merge/fax/FaxNumber.h"
#include "merge/fax/FaxQueueChannel.h"
#include "merge/fax/FaxSettings.h"
#include "merge/mail/MailChannel.h"
#include "merge/mail/MailSettings.h"
#include "merge/output/FolderSink.h"
#include "merge/output/LetterWriter.h"
#include "merge/receipts/ReceiptCheck.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"
#include "platform/core/Utf8Text.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/MailAddress.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"
#include "platform/oauth/OAuthTokenSource.h"
#include "platform/print/PrintError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <optional>
#include <tuple>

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

// A message body is text a person wrote; anything larger is a wrong file.
constexpr qint64 largestBody = 1 << 20;

int mailShare(qsizetype letters, int offices)
{
    return int(std::clamp<qsizetype>(
        letters / (qsizetype(offices) * mailSharesPerOffice), leastMailShare, mostMailShare));
}

// "Nome <indirizzo>" or a bare address, as a sender and a reply-to are written.
std::optional<Mailbox> mailboxOf(const QString &text)
{
    return MailAddress::parseMailbox(text.trimmed());
}

// One run of --send-mail (or --send-fax, the same with a fax channel), as a
// row of steps. Each step either lets the run go on (nullopt) or ends it
// with the exit code it returns, after saying why on standard error.
class MailStep
{
public:
    // `writer` and `printer` may be null for a run that only checks receipts.
    MailStep(const BatchOptions &options, const QList<Recipient> &letters, LetterWriter *writer,
        Printer *printer, const QString &document, PasswordSource &passwords, QTextStream &out,
        QTextStream &err)
        : m_options(options)
        , m_mail(options.mail)
        , m_letters(letters)
        , m_writer(writer)
        , m_printer(printer)
        , m_document(document)
        , m_passwords(passwords)
        , m_out(out)
        , m_err(err)
    {
    }

    int run()
    {
        for (const auto step : { &MailStep::readSettings, &MailStep::readTexts, &MailStep::checkOutputs,
                 &MailStep::checkPrinter, &MailStep::readPassword, &MailStep::openRun, &MailStep::logIn,
                 &MailStep::sendLetters, &MailStep::writeReport, &MailStep::printUnsendable }) {
            if (const std::optional<int> ended = (this->*step)())
                return *ended;
        }
        return summarise();
    }

private:
    using Ending = std::optional<int>;

    int fail(const QString &line)
    {
        m_err << "plicora-merge: " << line << Qt::endl;
        return BatchOptions::Failed;
    }

    bool dryRun() const { return !m_mail.dryRun.isEmpty(); }
    bool faxing() const { return m_options.fax.sendFax; }
    bool byFaxQueue() const { return faxing() && !m_fax.queue.isEmpty(); }

    // The fax settings the window keeps, with the command line's: a queue
    // asked for goes before a gateway, a gateway given or kept before a
    // queue kept. A gateway's own server and user go before the mail's.
    Ending readFaxSettings(const QtSettingsStore &store)
    {
        const FaxOptions &given = m_options.fax;
        m_fax = FaxSettings::load(store);
        if (!given.queue.isEmpty() || (given.gateway.isEmpty() && m_fax.gateway.isEmpty())) {
            if (!given.queue.isEmpty())
                m_fax.queue = given.queue;
            m_fax.gateway.clear();
        } else {
            if (!given.gateway.isEmpty())
                m_fax.gateway = given.gateway;
            if (!given.subject.isEmpty())
                m_fax.subject = given.subject;
            m_fax.queue.clear();
        }
        if (!m_fax.queue.isEmpty() && !given.subject.isEmpty())
            return fail(QStringLiteral("L'opzione --fax-subject vale solo con il gateway, non con la coda %1")
                            .arg(m_fax.queue));
        if (m_fax.gateway.isEmpty() && m_fax.queue.isEmpty())
            return fail(
                QStringLiteral("Manca il gateway o la coda del fax: indicarli con --fax-gateway MODELLO "
                               "o --fax-queue CODA o nelle impostazioni del fax"));
        if (!FaxNumber::isKnownRegion(m_fax.region))
            return fail(
                QStringLiteral("Regione dei numeri di fax non valida nelle impostazioni del fax: \"%1\"")
                    .arg(m_fax.region));
        if (!m_fax.gateway.isEmpty()) {
            if (const QString problem = FaxGatewayChannel::patternProblem(m_fax.gateway); !problem.isEmpty())
                return fail(problem);
            if (!m_fax.server.isEmpty())
                m_settings.server = m_fax.server;
            if (!m_fax.user.isEmpty())
                m_settings.user = m_fax.user;
        }
        return std::nullopt;
    }

    // The settings the window keeps, with the command line's overrides.
    Ending readSettings()
    {
        QtSettingsStore store;
        m_settings = MailSettings::load(store);
        if (faxing()) {
            if (const Ending ended = readFaxSettings(store))
                return ended;
            // A fax queue needs no server and no sender.
            if (byFaxQueue()) {
                m_settings.perMinute = m_mail.rate >= 0 ? m_mail.rate : 0;
                return std::nullopt;
            }
        }
        if (!m_mail.smtp.isEmpty())
            m_settings.server = m_mail.smtp;
        if (!m_mail.smtpUser.isEmpty())
            m_settings.user = m_mail.smtpUser;
        if (!m_mail.smtpCa.isEmpty())
            m_settings.caFile = m_mail.smtpCa;
        if (m_mail.rate >= 0)
            m_settings.perMinute = m_mail.rate;
        // Receipts of the last days' letters need no mailing, so no sender.
        if (m_mail.checkReceipts && m_options.prototype.isEmpty())
            return std::nullopt;
        if (m_settings.senderAddress.isEmpty() && m_mail.from.isEmpty())
            return fail(QStringLiteral(
                "Manca il mittente: indicarlo con --from INDIRIZZO o nelle impostazioni della posta"));
        const std::optional<Mailbox> from
            = m_mail.from.isEmpty() ? m_settings.sender() : mailboxOf(m_mail.from);
        if (!from)
            return fail(QStringLiteral("Mittente non valido: %1")
                            .arg(m_mail.from.isEmpty() ? m_settings.senderAddress : m_mail.from));
        m_settings.senderName = from->name;
        m_settings.senderAddress = from->address;
        if (!m_mail.replyTo.isEmpty())
            m_settings.replyTo = m_mail.replyTo;
        if (!m_settings.replyTo.isEmpty() && !mailboxOf(m_settings.replyTo))
            return fail(QStringLiteral("Indirizzo per le risposte non valido: %1").arg(m_settings.replyTo));
        return readLogin();
    }

    // How the server is logged in to: the settings' "Accesso", or
    // --smtp-auth with the provider's token endpoint and application.
    Ending readLogin()
    {
        if (m_mail.smtpAuth == QLatin1String("password"))
            m_settings.login = MailSettings::Login::Password;
        else if (m_mail.smtpAuth == QLatin1String("oauth2")
            && (!m_settings.usesToken() || !m_mail.oauthTokenUrl.isEmpty()))
            m_settings.login = MailSettings::Login::OtherOAuth;
        if (!m_settings.usesToken()) {
            if (!m_mail.oauthTokenUrl.isEmpty() || !m_mail.oauthClientId.isEmpty()
                || !m_mail.oauthScope.isEmpty())
                return fail(QStringLiteral("Le opzioni --oauth-... valgono solo con --smtp-auth oauth2"));
            return std::nullopt;
        }
        if (!m_mail.oauthTokenUrl.isEmpty())
            m_settings.tokenUrl = m_mail.oauthTokenUrl;
        if (!m_mail.oauthClientId.isEmpty())
            m_settings.clientId = m_mail.oauthClientId;
        if (!m_mail.oauthScope.isEmpty())
            m_settings.scopes = m_mail.oauthScope;
        m_provider = m_settings.provider();
        if (!m_mail.oauthScope.isEmpty())
            m_provider.scopes = m_mail.oauthScope;
        if (m_settings.login == MailSettings::Login::Google) {
            // An installed application's client secret lives in the keyring.
            m_provider.clientSecret
                = SystemKeyring()
                      .read(m_provider.tokenUrl, MailSettings::clientSecretUser(m_provider.clientId), nullptr)
                      .value_or(QString());
        }
        if (const QString problem = m_provider.problem(false); !problem.isEmpty())
            return fail(problem);
        if (m_settings.user.isEmpty())
            return fail(QStringLiteral(
                "Manca l'utente: l'accesso OAuth2 lo vuole (--smtp-user o le impostazioni della posta)"));
        return std::nullopt;
    }

    Ending readTexts()
    {
        m_texts.subject = m_mail.subject;
        m_texts.attachmentName = m_mail.attachmentName;
        if (m_mail.bodyFile.isEmpty())
            return std::nullopt;
        const QString shown = QDir::toNativeSeparators(m_mail.bodyFile);
        QFile body(m_mail.bodyFile);
        if (!body.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Impossibile leggere il testo del messaggio %1: %2")
                            .arg(shown, body.errorString()));
        if (body.size() > largestBody)
            return fail(QStringLiteral("Il testo del messaggio %1 è troppo grande (più di 1 MB)").arg(shown));
        const std::optional<QString> text = Utf8Text::decode(body.read(largestBody + 1));
        if (!text)
            return fail(Utf8Text::notUtf8(m_mail.bodyFile));
        m_texts.body = *text;
        return std::nullopt;
    }

    Ending checkOutputs()
    {
        if (dryRun() && !QFileInfo(m_mail.dryRun).isDir() && !QDir().mkpath(m_mail.dryRun))
            return fail(QStringLiteral("Impossibile creare la cartella %1")
                            .arg(QDir::toNativeSeparators(m_mail.dryRun)));
        if (!m_mail.report.isEmpty()) {
            if (const QString problem = SafeWrite::refusal(QFileInfo(m_mail.report).absoluteFilePath());
                !problem.isEmpty())
                return fail(problem);
        }
        if (!dryRun() && !byFaxQueue() && m_settings.server.isEmpty())
            return fail(QStringLiteral(
                "Manca il server di posta: indicarlo con --smtp URL o nelle impostazioni della posta"));
        return std::nullopt;
    }

    // A printer for the letters that cannot go by mail that would not print
    // them is said before any mail goes.
    Ending checkPrinter()
    {
        if (!m_options.print)
            return std::nullopt;
        try {
            PaperMail::checkPrinter(*m_printer, m_options);
        } catch (const PrintError &e) {
            return fail(e.description());
        }
        return std::nullopt;
    }

    Ending readPassword()
    {
        if (dryRun() || byFaxQueue() || m_settings.user.isEmpty())
            return std::nullopt;
        if (m_settings.usesToken())
            return readToken();
        QString error;
        const std::optional<QString> password
            = m_passwords.password(m_settings.server, m_settings.user, &error);
        if (!password)
            return fail(error);
        m_password = *password;
        return std::nullopt;
    }

    // A login by token: the stored refresh token, and an access token got
    // with it now, before any letter is made. Never a browser.
    Ending readToken()
    {
        QString error;
        const std::optional<QString> refreshToken
            = m_passwords.refreshToken(m_provider.tokenUrl, m_settings.user, &error);
        if (!refreshToken)
            return fail(QStringLiteral("Accedere prima da Impostazioni posta (%1)").arg(m_provider.name));
        const QString tokenUrl = m_provider.tokenUrl;
        // A rotated refresh token goes back to the keyring; where none takes
        // it, the run says so (the one it was given may be spent).
        const auto notice = std::make_shared<std::pair<std::mutex, QString>>();
        m_tokens = std::make_shared<OAuthTokenSource>(
            m_provider, *refreshToken, [this, tokenUrl, notice](const QString &rotated) {
                const QString kept = m_passwords.keepRefreshToken(tokenUrl, m_settings.user, rotated);
                const std::lock_guard<std::mutex> guard(notice->first);
                notice->second = kept;
            });
        if (!m_tokens->token(&error))
            return fail(QStringLiteral("Accesso a %1 non riuscito: %2").arg(m_provider.name, error));
        const std::lock_guard<std::mutex> guard(notice->first);
        if (!notice->second.isEmpty() && !m_options.quiet)
            m_err << "plicora-merge: " << notice->second << Qt::endl;
        return std::nullopt;
    }

    MailChannel::Setup channelSetup() const
    {
        return { m_options.prototype, m_texts, m_settings.senderName, m_settings.senderAddress,
            m_settings.replyTo };
    }

    FaxGatewayChannel::Setup gatewaySetup() const
    {
        return { m_options.prototype, m_fax.gateway, m_fax.subject, m_fax.region, m_settings.senderName,
            m_settings.senderAddress };
    }

    FaxQueueChannel::Setup queueSetup() const
    {
        FaxQueueChannel::Setup setup;
        setup.prototypePath = m_options.prototype;
        setup.queue = m_fax.queue;
        setup.numberOption = m_fax.numberOption;
        setup.region = m_fax.region;
        setup.wait = [](std::chrono::milliseconds wait) { QThread::msleep(quint64(wait.count())); };
        setup.interrupted = [] { return BatchInterruption::requested() != 0; };
        return setup;
    }

    void setUpFax(DeliveryRun::Setup &setup)
    {
        if (byFaxQueue()) {
            setup.mailing = FaxQueueChannel::mailing(queueSetup());
            setup.makeChannel = [this]() -> std::unique_ptr<Channel> {
                return std::make_unique<FaxQueueChannel>(queueSetup(), *m_printer);
            };
            return;
        }
        setup.mailing = FaxGatewayChannel::mailing(gatewaySetup());
        setup.makeChannel = [this]() -> std::unique_ptr<Channel> {
            std::unique_ptr<MailTransport> transport;
            if (!dryRun())
                transport = std::make_unique<SmtpTransport>(
                    MailServer { m_settings.server, m_settings.user, m_password, m_settings.caFile });
            return std::make_unique<FaxGatewayChannel>(gatewaySetup(), std::move(transport), m_clock);
        };
        m_texts.subject = m_fax.subject; // for the equipment its markers may want
    }

    Ending openRun()
    {
        DeliveryRun::Setup setup;
        setup.mailing = MailChannel::mailing(channelSetup());
        setup.makeChannel = [this]() -> std::unique_ptr<Channel> {
            std::unique_ptr<MailTransport> transport;
            std::unique_ptr<SentFolder> sentFolder;
            if (!dryRun()) {
                const MailServer server { m_settings.server, m_settings.user, m_password, m_settings.caFile,
                    m_tokens };
                transport = std::make_unique<SmtpTransport>(server);
                if (!m_mail.imapSent.isEmpty())
                    sentFolder = std::make_unique<ImapSentFolder>(MailServer {
                        m_mail.imapSent, m_settings.user, m_password, m_settings.caFile, m_tokens });
            }
            return std::make_unique<MailChannel>(
                channelSetup(), std::move(transport), std::move(sentFolder), m_clock);
        };
        // The same run by fax: the fax channels in place of the mail's.
        if (faxing())
            setUpFax(setup);
        setup.resendUncertain = m_mail.resendUncertain;
        setup.sendAgain = m_mail.sendAgain;
        setup.dryRunFolder = m_mail.dryRun;
        setup.perMinute = m_settings.perMinute;
        setup.wait = [](std::chrono::milliseconds wait) {
            // In slices, so that an interruption is not kept waiting.
            for (qint64 left = wait.count(); left > 0 && !BatchInterruption::requested(); left -= 200)
                QThread::msleep(std::min<qint64>(left, 200));
        };
        // Connections side by side only where nothing paces the handovers:
        // a provider that counts messages a minute counts connections too.
        // A fax queue dials one number after another.
        setup.lanes = dryRun() || byFaxQueue() || m_settings.perMinute > 0 ? 1 : connectionsAtOnce;
        // The letters go filled as they were chosen: the merge reads no
        // client row again, and the equipment once, for the message too.
        QList<Recipient> letters = m_letters;
        if (m_texts.usesEquipment()) {
            for (Recipient &letter : letters)
                letter.wantsEquipment = true;
        }
        m_run = std::make_unique<DeliveryRun>(std::move(setup), letters);
        if (QString error; !m_run->open(&error))
            return fail(error);
        return std::nullopt;
    }

    // Login first: a refused password or an untrusted certificate ends the
    // run before any letter is made.
    Ending logIn()
    {
        if (const SendOutcome check = m_run->connect(); !check.accepted())
            return fail(QStringLiteral("Invio non avviato: %1").arg(check.reply));
        return std::nullopt;
    }

    Ending sendLetters()
    {
        if (const QString skipped = m_run->alreadySentText(); !skipped.isEmpty() && !m_options.quiet)
            m_out << skipped << Qt::endl;
        // Smaller shares finish one after another, so the first letters go
        // while the offices make the rest. (A duplex run keeps its one share,
        // for the letters it prints.)
        if (const QList<Recipient> toMake = m_run->begin(); !toMake.isEmpty()) {
            if (!m_options.duplex)
                m_writer->setShareSize(1, mailShare(toMake.size(), m_writer->jobs()));
            m_writer->writeEach(toMake, QStringLiteral("pdf"), m_run->sink());
        }
        m_run->finish();
        m_entries = m_run->entries();
        return std::nullopt;
    }

    Ending writeReport()
    {
        QString error;
        if (!m_mail.report.isEmpty()
            && !SafeWrite::replace(
                QFileInfo(m_mail.report).absoluteFilePath(), DeliveryReport::csv(m_entries), &error))
            m_err << "plicora-merge: " << error << Qt::endl;
        return std::nullopt;
    }

    // The letters that cannot go by mail, to print, filled as they were made.
    Ending printUnsendable()
    {
        m_toPrint = m_run->unsendable();
        m_unsendableWritten = m_toPrint.isEmpty();
        if (m_toPrint.isEmpty() || BatchInterruption::requested())
            return std::nullopt;
        if (!m_options.out.isEmpty() || m_options.print) {
            m_writer->writeOne(m_toPrint, m_document);
            m_unsendableWritten = true;
            try {
                if (m_options.print)
                    m_printJob
                        = PaperMail::print(*m_printer, m_options, m_document, QStringLiteral("Lettere"));
            } catch (const PrintError &e) {
                m_printProblem = e.description();
                m_unsendableWritten = false;
            }
        } else if (!m_options.split.isEmpty()) {
            const QString folder = QFileInfo(m_options.split).absoluteFilePath();
            if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
                return fail(QStringLiteral("Impossibile creare la cartella %1")
                                .arg(QDir::toNativeSeparators(folder)));
            FolderSink folderSink(folder, m_toPrint, m_options.format);
            m_writer->writeEach(m_toPrint, m_options.format, folderSink);
            m_unsendableWritten = folderSink.failures().isEmpty();
        }
        return std::nullopt;
    }

    // --check-receipts: a run of steps of its own.
public:
    int runCheck()
    {
        for (const auto step :
            { &MailStep::readSettings, &MailStep::readTexts, &MailStep::checkReceiptsFolder,
                &MailStep::readPassword, &MailStep::readReceipts, &MailStep::writeReport }) {
            if (const std::optional<int> ended = (this->*step)())
                return *ended;
        }
        return summariseReceipts();
    }
    // The letters whose delivery failed and are not on paper yet, after runCheck.
    const QList<UndeliveredLetter> &toPaper() const { return m_toPaper; }
    bool onlyUndelivered() const { return m_onlyUndelivered; }

private:
    Ending checkReceiptsFolder()
    {
        if (!m_mail.receiptsFolder.isEmpty())
            m_settings.receiptsFolder = m_mail.receiptsFolder;
        if (m_settings.receiptsFolder.isEmpty())
            return fail(
                QStringLiteral("Manca la cartella delle ricevute: indicarla con --receipts-folder URL o "
                               "nelle impostazioni della posta (\"Cartella ricevute\")"));
        // The password is the mail server's, asked for by its name.
        if (m_settings.server.isEmpty())
            m_settings.server = m_settings.receiptsFolder;
        if (!m_mail.report.isEmpty()) {
            if (const QString problem = SafeWrite::refusal(QFileInfo(m_mail.report).absoluteFilePath());
                !problem.isEmpty())
                return fail(problem);
        }
        return std::nullopt;
    }

    Ending readReceipts()
    {
        const QString journalPath = DeliveryJournal::defaultPath();
        QString error;
        const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalPath, &error);
        if (!journal)
            return fail(error);
        ImapFolder folder(
            MailServer { m_settings.receiptsFolder, m_settings.user, m_password, m_settings.caFile });
        const ReceiptCheck::Result result = ReceiptCheck::check(folder, *journal,
            { m_settings.receiptsFolder + QLatin1Char(' ') + m_settings.user,
                ReceiptCheck::keptFolderBeside(journalPath), &m_clock });
        if (!result.error.isEmpty())
            return fail(QStringLiteral("Ricevute non lette: %1").arg(result.error));
        m_unrecognised = result.unrecognised;
        // Why each was not counted, for whoever looks into the folder.
        for (const QString &problem : result.problems)
            m_err << QStringLiteral("  ricevuta non riconosciuta, %1").arg(problem) << Qt::endl;
        QList<DeliveryEntry> letters;
        QHash<QString, QString> runKeys; // by Message-ID
        if (m_options.prototype.isEmpty()) {
            for (const DeliveryJournal::SentLetter &sent : journal->sentLetters(m_clock.now().addDays(-30))) {
                letters.append(sent.entry);
                runKeys.insert(sent.entry.messageId, sent.runKey);
            }
            std::sort(letters.begin(), letters.end(), [](const DeliveryEntry &a, const DeliveryEntry &b) {
                return std::tie(a.time, a.letterKey) < std::tie(b.time, b.letterKey);
            });
        } else {
            m_runKey = MailChannel::mailing(channelSetup()).key();
            letters = journal->entries(m_runKey);
        }
        // --client narrows the report to those clients.
        if (!m_options.clientIds.isEmpty()) {
            letters.removeIf([this](const DeliveryEntry &entry) {
                return std::none_of(m_options.clientIds.cbegin(), m_options.clientIds.cend(),
                    [&entry](const QString &id) { return ClientId(id) == ClientId(entry.clientId); });
            });
        }
        m_entries = ReceiptCheck::withDeliveries(letters, *journal, m_clock.now());
        for (const DeliveryEntry &entry : std::as_const(m_entries)) {
            if (!ReceiptCheck::failed(entry.delivery))
                continue;
            m_undelivered.append(entry);
            const QString runKey = runKeys.value(entry.messageId, m_runKey);
            if (!journal->wasPrinted(runKey, entry.letterKey, entry.messageId, paperKind(m_options)))
                m_toPaper.append({ runKey, entry });
        }
        return std::nullopt;
    }

    int summariseReceipts()
    {
        if (!m_options.quiet)
            m_out << ReceiptCheck::totals(m_entries, m_unrecognised) << Qt::endl;
        bool allWell = m_undelivered.isEmpty();
        for (const DeliveryEntry &entry : std::as_const(m_entries)) {
            if (!ReceiptCheck::failed(entry.delivery) && entry.delivery != ReceiptState::noReceipt)
                continue;
            allWell = false;
            const QString reason = entry.deliveryReason.isEmpty()
                ? QString()
                : QStringLiteral(" (%1)").arg(entry.deliveryReason);
            m_err << QStringLiteral("  %1 %2 <%3>: %4%5")
                         .arg(entry.clientId, entry.clientName, entry.address, entry.delivery, reason)
                  << Qt::endl;
        }
        m_onlyUndelivered = std::none_of(m_entries.cbegin(), m_entries.cend(),
            [](const DeliveryEntry &entry) { return entry.delivery == ReceiptState::noReceipt; });
        return allWell ? int(BatchOptions::Written) : int(BatchOptions::Failed);
    }

    int summarise()
    {
        if (!m_options.quiet) {
            m_out << DeliveryReport::totals(m_entries, faxing()) << Qt::endl;
            if (m_printJob)
                m_out << PaperMail::printedLine(m_options, *m_printJob) << Qt::endl;
            else if (m_options.print && m_toPrint.isEmpty())
                m_out << QStringLiteral("Nessuna lettera da stampare") << Qt::endl;
        }
        for (const DeliveryEntry &entry : std::as_const(m_entries)) {
            const bool done = entry.state == DeliveryState::written
                || (entry.state == DeliveryState::sent
                    && (entry.earlier || entry.reply.isEmpty()
                        || !entry.reply.startsWith(QLatin1String("rifiutato per"))));
            if (done)
                continue;
            const QString address
                = entry.address.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(entry.address);
            const QString reply
                = entry.reply.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.reply);
            m_err << QStringLiteral("  %1 %2%3: %4%5")
                         .arg(entry.clientId, entry.clientName, address, entry.state, reply)
                  << Qt::endl;
        }
        for (const DeliveryEntry &entry : std::as_const(m_entries)) {
            if (!entry.sentCopy.isEmpty())
                m_err << QStringLiteral("  %1 %2: %3").arg(entry.clientId, entry.clientName, entry.sentCopy)
                      << Qt::endl;
        }
        if (const QString stopped = m_run->stopReason(); !stopped.isEmpty())
            return fail(stopped);
        if (!m_printProblem.isEmpty())
            return fail(m_printProblem);

        const bool printed = m_unsendableWritten
            && (!m_options.out.isEmpty() || !m_options.split.isEmpty() || m_options.print);
        const bool allDone
            = std::all_of(m_entries.cbegin(), m_entries.cend(), [&](const DeliveryEntry &entry) {
                  if (DeliveryState::cannotGo(entry.state))
                      return printed;
                  // A letter sent lately in another mailing is skipped as asked, and said.
                  return entry.state == DeliveryState::sent || entry.state == DeliveryState::written
                      || entry.state == DeliveryState::sentBefore;
              });
        return allDone && m_entries.size() == m_letters.size() ? int(BatchOptions::Written)
                                                               : int(BatchOptions::Failed);
    }

    const BatchOptions &m_options;
    const MailOptions &m_mail;
    const QList<Recipient> &m_letters;
    LetterWriter *m_writer;
    Printer *m_printer;
    const QString &m_document;
    PasswordSource &m_passwords;
    QTextStream &m_out;
    QTextStream &m_err;

    SystemClock m_clock;
    MailSettings m_settings;
    FaxSettings m_fax; // with --send-fax: a gateway or a queue, never both
    MailTemplate m_texts;
    QString m_password; // in memory only
    OAuthProvider m_provider; // of a login by token
    std::shared_ptr<OAuthTokenSource> m_tokens; // the login by token, shared by every connection
    std::unique_ptr<DeliveryRun> m_run;
    QList<DeliveryEntry> m_entries;
    QList<Recipient> m_toPrint;
    bool m_unsendableWritten = true;
    std::optional<int> m_printJob;
    QString m_printProblem; // the mail went out all the same: told after its totals
    // --check-receipts
    QString m_runKey;
    qsizetype m_unrecognised = 0;
    QList<DeliveryEntry> m_undelivered;
    QList<UndeliveredLetter> m_toPaper;
    bool m_onlyUndelivered = false;
};

} // namespace

QString paperKind(const BatchOptions &options)
{
    return options.labels  ? QStringLiteral("etichetta")
        : options.envelope ? QStringLiteral("busta")
                           : QStringLiteral("lettera");
}

int checkReceipts(const BatchOptions &options, PasswordSource &passwords, QTextStream &out, QTextStream &err,
    QList<UndeliveredLetter> *toPaper, bool *onlyThose)
{
    const QList<Recipient> none;
    const QString noDocument;
    // Nothing is written or printed by the check itself.
    MailStep check(options, none, nullptr, nullptr, noDocument, passwords, out, err);
    const int code = check.runCheck();
    if (toPaper)
        *toPaper = check.toPaper();
    if (onlyThose)
        *onlyThose = check.onlyUndelivered();
    return code;
}

int sendByMail(const BatchOptions &options, const QList<Recipient> &letters, LetterWriter &writer,
    Printer &printer, const QString &document, PasswordSource &passwords, QTextStream &out, QTextStream &err)
{
    return MailStep(options, letters, &writer, &printer, document, passwords, out, err).run();
}
