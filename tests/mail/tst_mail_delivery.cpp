#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/MailDelivery.h"
#include "merge/delivery/MailLanes.h"
#include "merge/delivery/MailSettings.h"
#include "merge/delivery/MailSink.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/mail/MailTestServers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");

ClientRecordData client(const QString &id, const QString &email)
{
    ClientRecordData record;
    record.ID = id;
    record.RagioneSociale = QStringLiteral("Cliente %1").arg(id);
    record.EMail = email;
    return record;
}

QByteArray letterPdf(const QString &id)
{
    return "%PDF-1.4\nlettera " + id.toUtf8() + "\n%%EOF\n";
}

} // namespace

class TestMailDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lettersAgainstTheServer();
    void paceHoldsTheRate();
    void refusedLoginStopsTheRun();
    void lanesSendEachLetterOnce_data();
    void lanesSendEachLetterOnce();
    void lanesNeverHoldOneLetterTogether();
    void certificateIsVerified();
    void uncertainLettersWaitForResendUncertain();
    void journalTakesRowsFromManyThreads();
    void resumeAfterKill();
    void dryRunWritesWhatWouldBeSent();
    void sentCopyIsTheSentBytes();
    void passwordFromTheEnvironment();
    void settingsRoundTrip();

private:
    bool startSmtp(SmtpTestServer &server, SmtpTestServer::Options options = {});
    MailDelivery::Setup setup() const;
    MailServer serverFor(const SmtpTestServer &smtp, const QString &secret = password) const;
    // Three lanes on one journal at `journalPath`; the login of lane
    // `refused` fails.
    std::vector<MailLanes::Lane> threeLanes(const SmtpTestServer &smtp, const QString &journalPath,
        const MailDelivery::Setup &setup, int refused = -1);
    // Hands `letter` to `sink` as the writer does, from a file in `folder`
    // removed once told.
    static void handPdf(MailLanes &sink, const Recipient &letter, const QTemporaryDir &folder);

    QTemporaryDir m_work;
    TestCertificate m_certificate;
    FakeClock m_clock;
    QList<std::chrono::milliseconds> m_waits;
};

void TestMailDelivery::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
}

bool TestMailDelivery::startSmtp(SmtpTestServer &server, SmtpTestServer::Options options)
{
    return startSmtpIn(server, m_work.path(), m_certificate, user, password, options);
}

MailDelivery::Setup TestMailDelivery::setup() const
{
    MailDelivery::Setup setup;
    setup.prototypePath = QStringLiteral("/prototipi/Avviso scadenza.odt");
    setup.fromName = QStringLiteral("Officina Rossi");
    setup.fromAddress = QStringLiteral("ufficio@officina.it");
    setup.runKey = QStringLiteral("prova");
    setup.firstRetryWait = std::chrono::milliseconds(1000);
    return setup;
}

MailServer TestMailDelivery::serverFor(const SmtpTestServer &smtp, const QString &secret) const
{
    return { smtp.url(), user, secret, m_certificate.certificate };
}

// The table: what becomes of each kind of letter, and what the
// server receives (never an extra recipient).
void TestMailDelivery::lettersAgainstTheServer()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    options.replies.insert(
        QStringLiteral("dopo@example.it"), { QStringLiteral("451 4.3.0 Riprovare piu tardi") });
    options.replies.insert(
        QStringLiteral("rifiuta@example.it"), { QStringLiteral("550 5.1.1 Casella inesistente") });
    options.replies.insert(QStringLiteral("cade@example.it"), { QStringLiteral("DROP") });
    QVERIFY(startSmtp(smtp, options));

    struct Row
    {
        QString email;
        QString state;
        QStringList received;
    };
    const QList<Row> table {
        { QStringLiteral("uno@example.it"), DeliveryState::sent, { QStringLiteral("uno@example.it") } },
        { QStringLiteral("due@example.it; tre@example.it"), DeliveryState::sent,
            { QStringLiteral("due@example.it"), QStringLiteral("tre@example.it") } },
        { QString(), DeliveryState::noAddress, {} },
        { QStringLiteral("Mario Rossi"), DeliveryState::invalidAddress, {} },
        { QStringLiteral("a@b.it>\r\nRCPT TO:<x@y.it"), DeliveryState::invalidAddress, {} },
        { QStringLiteral("dopo@example.it"), DeliveryState::sent, { QStringLiteral("dopo@example.it") } },
        { QStringLiteral("rifiuta@example.it"), DeliveryState::refused, {} },
        // The server drops the connection: tried again on a new one.
        { QStringLiteral("cade@example.it"), DeliveryState::sent, { QStringLiteral("cade@example.it") } },
    };

    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("table.sqlite")), nullptr);
    QVERIFY(journal);
    SmtpTransport transport(serverFor(smtp));
    m_waits.clear();
    MailDelivery delivery(setup(), &transport, nullptr, journal.get(), m_clock,
        [this](std::chrono::milliseconds wait) { m_waits.append(wait); });
    MailSink sink(delivery);
    QTemporaryDir letters;
    QList<QStringList> expected;
    for (qsizetype i = 0; i < table.size(); ++i) {
        Recipient letter;
        letter.client = client(QString::number(i + 1), table.at(i).email);
        const QString file = letters.filePath(QStringLiteral("%1.pdf").arg(i));
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(letterPdf(letter.client.ID));
        pdf.close();
        sink.letterReady(letter, file);
        if (!table.at(i).received.isEmpty())
            expected.append(table.at(i).received);
    }

    QCOMPARE(delivery.entries().size(), table.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        QCOMPARE(delivery.entries().at(i).state, table.at(i).state);
    QVERIFY(!delivery.stopped());
    QVERIFY(delivery.entries().at(0).reply.startsWith(QStringLiteral("250")));
    QVERIFY(delivery.entries().at(6).reply.contains(QStringLiteral("550 5.1.1")));
    // One wait after the 451, one after the drop.
    QCOMPARE(m_waits, QList<std::chrono::milliseconds>(2, std::chrono::milliseconds(1000)));
    QCOMPARE(sink.unsendable().size(), 3);

    const QList<SmtpTestServer::Received> received = smtp.received();
    QList<QStringList> recipients;
    for (const SmtpTestServer::Received &message : received) {
        recipients.append(message.recipients);
        QVERIFY(!message.message.contains("x@y.it"));
    }
    QCOMPARE(recipients, expected);
    QCOMPARE(smtp.dropped(), QStringList { QStringLiteral("cade@example.it") });

    // The journal knows the sent and the refused; the message ids match what arrived.
    const QList<DeliveryEntry> journaled = journal->entries(QStringLiteral("prova"));
    QCOMPARE(DeliveryReport::count(journaled, DeliveryState::sent), 4);
    QCOMPARE(DeliveryReport::count(journaled, DeliveryState::refused), 1);
    QVERIFY(received.first().message.contains(journaled.first().messageId.toUtf8()));
    QCOMPARE(DeliveryReport::totals(delivery.entries()),
        QStringLiteral("Inviati 4, non inviati 0, rifiutati 1, da verificare 0, senza indirizzo 1, "
                       "indirizzo non valido 2"));

    // The same run again sends nothing twice; the refused letter is tried again.
    MailDelivery again(setup(), &transport, nullptr, journal.get(), m_clock, [](auto) {});
    for (qsizetype i = 0; i < table.size(); ++i)
        again.deliver(
            client(QString::number(i + 1), table.at(i).email), {}, letterPdf(QString::number(i + 1)));
    QCOMPARE(smtp.received().size(), received.size() + 1);
    QCOMPARE(smtp.received().last().recipients, QStringList { QStringLiteral("rifiuta@example.it") });
    QCOMPARE(again.entries().at(0).state, DeliveryState::sent);
    QCOMPARE(again.entries().at(6).state, DeliveryState::sent); // the script refused it once only
}

void TestMailDelivery::paceHoldsTheRate()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    options.replies.insert(QStringLiteral("tardi@example.it"),
        { QStringLiteral("421 4.7.0 Troppi messaggi"), QStringLiteral("421 4.7.0 Troppi messaggi"),
            QStringLiteral("421 4.7.0 Troppi messaggi"), QStringLiteral("421 4.7.0 Troppi messaggi") });
    QVERIFY(startSmtp(smtp, options));
    SmtpTransport transport(serverFor(smtp));
    MailDelivery::Setup paced = setup();
    paced.perMinute = 6;
    m_waits.clear();
    m_clock.time = QDateTime(QDate(2026, 3, 4), QTime(9, 0));
    MailDelivery delivery(
        paced, &transport, nullptr, nullptr, m_clock, [this](std::chrono::milliseconds wait) {
            m_waits.append(wait);
            m_clock.time = m_clock.time.addMSecs(wait.count());
        });
    delivery.deliver(
        client(QStringLiteral("1"), QStringLiteral("a@example.it")), {}, letterPdf(QStringLiteral("1")));
    m_clock.time = m_clock.time.addSecs(4);
    delivery.deliver(
        client(QStringLiteral("2"), QStringLiteral("b@example.it")), {}, letterPdf(QStringLiteral("2")));
    m_clock.time = m_clock.time.addSecs(30);
    delivery.deliver(
        client(QStringLiteral("3"), QStringLiteral("c@example.it")), {}, letterPdf(QStringLiteral("3")));
    using ms = std::chrono::milliseconds;
    QCOMPARE(m_waits, (QList<ms> { ms(6000) }));

    // Four 421 replies: three retries with growing waits (each after the
    // pause the rate asks), then "non inviato", and the run goes on.
    m_waits.clear();
    const DeliveryEntry busy = delivery.deliver(
        client(QStringLiteral("4"), QStringLiteral("tardi@example.it")), {}, letterPdf({}));
    QCOMPARE(busy.state, DeliveryState::notSent);
    QVERIFY(busy.reply.startsWith(QStringLiteral("421")));
    QVERIFY(!delivery.stopped());
    QCOMPARE(m_waits, (QList<ms> { ms(10000), ms(1000), ms(9000), ms(3000), ms(7000), ms(9000), ms(1000) }));
    QCOMPARE(smtp.received().size(), 3);
}

void TestMailDelivery::refusedLoginStopsTheRun()
{
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    SmtpTransport wrong(serverFor(smtp, QStringLiteral("sbagliata")));
    const SendOutcome check = wrong.check();
    QCOMPARE(int(check.kind), int(SendOutcome::Kind::LoginRefused));
    QVERIFY(!check.reply.contains(QStringLiteral("sbagliata")));

    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("login.sqlite")), nullptr);
    MailDelivery delivery(setup(), &wrong, nullptr, journal.get(), m_clock, [](auto) {});
    delivery.deliver(client(QStringLiteral("1"), QStringLiteral("a@example.it")), {}, letterPdf({}));
    delivery.deliver(client(QStringLiteral("2"), QStringLiteral("b@example.it")), {}, letterPdf({}));
    QVERIFY(delivery.stopped());
    QVERIFY2(delivery.stopReason().contains(QStringLiteral("accesso rifiutato")),
        qPrintable(delivery.stopReason()));
    QCOMPARE(delivery.entries().at(0).state, DeliveryState::notSent);
    QCOMPARE(delivery.entries().at(1).state, DeliveryState::notSent);
    QVERIFY(smtp.received().isEmpty());
    // Nothing of the password anywhere the user or a log could read it.
    QFile file(m_work.filePath(QStringLiteral("login.sqlite")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("sbagliata"));
    QVERIFY(!DeliveryReport::csv(delivery.entries()).contains("sbagliata"));

    SmtpTransport right(serverFor(smtp));
    QCOMPARE(int(right.check().kind), int(SendOutcome::Kind::Accepted));
}

void TestMailDelivery::lanesSendEachLetterOnce_data()
{
    QTest::addColumn<bool>("oneRefused"); // the third lane's login is refused

    QTest::newRow("three lanes") << false;
    QTest::newRow("one refused") << true;
}

std::vector<MailLanes::Lane> TestMailDelivery::threeLanes(
    const SmtpTestServer &smtp, const QString &journalPath, const MailDelivery::Setup &setup, int refused)
{
    std::vector<MailLanes::Lane> lanes;
    for (int i = 0; i < 3; ++i) {
        MailLanes::Lane lane;
        lane.transport = std::make_unique<SmtpTransport>(
            serverFor(smtp, i == refused ? QStringLiteral("sbagliata") : password));
        lane.journal = DeliveryJournal::open(journalPath, nullptr);
        if (!lane.journal)
            qFatal("journal %s not opened", qPrintable(journalPath));
        lane.delivery = std::make_unique<MailDelivery>(
            setup, lane.transport.get(), nullptr, lane.journal.get(), m_clock, [](auto) {});
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

void TestMailDelivery::handPdf(MailLanes &sink, const Recipient &letter, const QTemporaryDir &folder)
{
    static int handed = 0;
    const QString file = folder.filePath(QStringLiteral("%1.pdf").arg(++handed));
    QFile pdf(file);
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(letterPdf(letter.client.ID)) <= 0)
        qFatal("cannot write %s", qPrintable(file));
    pdf.close();
    sink.letterReady(letter, file);
    QFile::remove(file);
}

void TestMailDelivery::lanesSendEachLetterOnce()
{
    QFETCH(bool, oneRefused);
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    const QString journalPath = m_work.filePath(QStringLiteral("lanes-%1.sqlite").arg(oneRefused));
    MailLanes sink(threeLanes(smtp, journalPath, setup(), oneRefused ? 2 : -1));
    // 40 letters, one the office could not make and one without an address.
    const QTemporaryDir files;
    constexpr int letters = 40;
    for (int i = 1; i <= letters; ++i) {
        Recipient letter;
        letter.clientId = ClientId(QString::number(i));
        letter.client
            = client(QString::number(i), i == 7 ? QString() : QStringLiteral("c%1@example.it").arg(i));
        if (i == 5) {
            sink.letterFailed(letter, QStringLiteral("LibreOffice non risponde"));
            continue;
        }
        handPdf(sink, letter, files);
    }
    sink.finish();

    const QList<DeliveryEntry> entries = sink.entries();
    QCOMPARE(entries.size(), letters);
    QSet<QString> told;
    for (const DeliveryEntry &entry : entries)
        told.insert(entry.clientId);
    QCOMPARE(told.size(), letters);
    const auto inState = [&](const QString &state) {
        return std::count_if(entries.cbegin(), entries.cend(),
            [&](const DeliveryEntry &entry) { return entry.state == state; });
    };
    QCOMPARE(inState(DeliveryState::notMade), 1);
    QCOMPARE(sink.unsendable().size(), 1);
    QCOMPARE(sink.unsendable().first().clientId, ClientId(QStringLiteral("7")));
    // What the server received is what the journal calls sent, each once.
    QMap<QString, int> arrivals;
    for (const SmtpTestServer::Received &message : smtp.received())
        ++arrivals[message.recipients.value(0)];
    QCOMPARE(qsizetype(inState(DeliveryState::sent)), qsizetype(arrivals.size()));
    QCOMPARE(smtp.received().size(), arrivals.size());
    if (!oneRefused) {
        QVERIFY(sink.stopReason().isEmpty());
        QCOMPARE(inState(DeliveryState::sent), letters - 2);
    } else {
        // The run stops as one: after the refusal nothing more is handed over.
        QVERIFY2(
            sink.stopReason().contains(QStringLiteral("accesso rifiutato")), qPrintable(sink.stopReason()));
        QVERIFY(inState(DeliveryState::notSent) >= 1);
        QCOMPARE(inState(DeliveryState::sent) + inState(DeliveryState::notSent), letters - 2);
    }
}

// One letter told several times over (a client chosen twice): whichever
// lane takes a copy while another sends the first must not send it again,
// even where letters left "in invio" are to be sent again.
void TestMailDelivery::lanesNeverHoldOneLetterTogether()
{
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    MailDelivery::Setup resending = setup();
    resending.resendUncertain = true;
    MailLanes sink(threeLanes(smtp, m_work.filePath(QStringLiteral("same.sqlite")), resending));
    const QTemporaryDir files;
    Recipient twice;
    twice.clientId = ClientId(QStringLiteral("9"));
    twice.client = client(QStringLiteral("9"), QStringLiteral("nove@example.it"));
    Recipient other = twice;
    other.clientId = ClientId(QStringLiteral("10"));
    other.client = client(QStringLiteral("10"), QStringLiteral("dieci@example.it"));
    for (int i = 0; i < 6; ++i)
        handPdf(sink, twice, files);
    handPdf(sink, other, files);
    sink.finish();

    QCOMPARE(smtp.received().size(), 2);
    const QList<DeliveryEntry> entries = sink.entries();
    QCOMPARE(entries.size(), 7);
    QVERIFY(std::all_of(entries.cbegin(), entries.cend(),
        [](const DeliveryEntry &entry) { return entry.state == DeliveryState::sent; }));
}

void TestMailDelivery::certificateIsVerified()
{
    SmtpTestServer smtps;
    SmtpTestServer::Options options;
    options.security = SmtpTestServer::Security::Tls;
    QVERIFY(startSmtp(smtps, options));
    QVERIFY(smtps.url().startsWith(QStringLiteral("smtps://")));

    SmtpTransport trusted(serverFor(smtps));
    const SendOutcome sent = trusted.send(QStringLiteral("ufficio@officina.it"),
        { QStringLiteral("a@example.it") }, "Subject: prova\r\n\r\ncorpo\r\n");
    QVERIFY2(sent.accepted(), qPrintable(sent.reply));

    MailServer untrusted = serverFor(smtps);
    untrusted.caFile.clear();
    SmtpTransport refused(untrusted);
    const SendOutcome outcome = refused.check();
    QCOMPARE(int(outcome.kind), int(SendOutcome::Kind::TlsFailure));
    QVERIFY(outcome.stopsRun());
    QVERIFY(outcome.reply.contains(QStringLiteral("certificato")));

    MailServer wrongScheme = serverFor(smtps);
    wrongScheme.url = QStringLiteral("http://127.0.0.1:25");
    QCOMPARE(int(SmtpTransport(wrongScheme).check().kind), int(SendOutcome::Kind::Unusable));
    QCOMPARE(smtps.received().size(), 1);
}

void TestMailDelivery::uncertainLettersWaitForResendUncertain()
{
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("uncertain.sqlite")), nullptr);
    const ClientRecordData left = client(QStringLiteral("7"), QStringLiteral("sette@example.it"));
    DeliveryEntry crashed;
    crashed.letterKey = DeliveryKeys::letterKey(left, {});
    crashed.clientId = left.ID;
    crashed.state = DeliveryState::sending;
    crashed.messageId = QStringLiteral("vecchio@officina.it");
    QVERIFY(journal->record(QStringLiteral("prova"), crashed, nullptr));

    SmtpTransport transport(serverFor(smtp));
    MailDelivery first(setup(), &transport, nullptr, journal.get(), m_clock, [](auto) {});
    // Settled without a letter: the run makes no PDF for it.
    QVERIFY(first.isSettled(left, {}));
    QVERIFY(!first.isSettled(client(QStringLiteral("8"), QStringLiteral("otto@example.it")), {}));
    QCOMPARE(first.deliver(left, {}, letterPdf({})).state, DeliveryState::uncertain);
    QVERIFY(smtp.received().isEmpty());
    QCOMPARE(journal->find(QStringLiteral("prova"), crashed.letterKey)->state, DeliveryState::uncertain);

    MailDelivery::Setup resend = setup();
    resend.resendUncertain = true;
    MailDelivery second(resend, &transport, nullptr, journal.get(), m_clock, [](auto) {});
    QVERIFY(!second.isSettled(left, {}));
    QCOMPARE(second.deliver(left, {}, letterPdf({})).state, DeliveryState::sent);
    QCOMPARE(smtp.received().size(), 1);
    // Sent is settled whatever the address says now.
    MailDelivery third(resend, &transport, nullptr, journal.get(), m_clock, [](auto) {});
    const ClientRecordData moved = client(QStringLiteral("7"), QString());
    QCOMPARE(third.settled(moved, {})->state, DeliveryState::sent);
    QCOMPARE(third.entries().size(), 1);
}

// The lanes of a run share one journal: their "in invio" rows, synced
// together, all land, and each call returns with its own row written.
void TestMailDelivery::journalTakesRowsFromManyThreads()
{
    const QString path = m_work.filePath(QStringLiteral("threads.sqlite"));
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(path, nullptr);
    QVERIFY(journal);
    const QString run = QStringLiteral("insieme");
    constexpr int threads = 8;
    constexpr int letters = 60;
    std::atomic<int> failures { 0 };
    std::atomic<int> unreadable { 0 };
    std::vector<std::thread> lanes;
    for (int t = 0; t < threads; ++t) {
        lanes.emplace_back([&, t] {
            for (int i = 0; i < letters; ++i) {
                DeliveryEntry entry;
                entry.letterKey = QStringLiteral("%1/%2").arg(t).arg(i);
                entry.clientId = QString::number(t);
                entry.state = DeliveryState::sending;
                failures += !journal->record(run, entry, nullptr);
                // Written when the call returns, not later with the batch.
                const std::optional<DeliveryEntry> written = journal->find(run, entry.letterKey);
                unreadable += !written || written->state != DeliveryState::sending;
                entry.state = DeliveryState::sent;
                failures += !journal->record(run, entry, nullptr);
            }
        });
    }
    for (std::thread &lane : lanes)
        lane.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(unreadable.load(), 0);

    const std::unique_ptr<DeliveryJournal> again = DeliveryJournal::open(path, nullptr);
    const QList<DeliveryEntry> entries = again->entries(run);
    QSet<QString> keys;
    for (const DeliveryEntry &entry : entries) {
        QCOMPARE(entry.state, DeliveryState::sent);
        keys.insert(entry.letterKey);
    }
    QCOMPARE(entries.size(), threads * letters);
    QCOMPARE(keys.size(), threads * letters);
}

// Killed at any moment and run again, the same command mails every client
// once: a letter whose handover the kill cut short is "da verificare" and
// is not sent again.
void TestMailDelivery::resumeAfterKill()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    options.delaySeconds = 0.3;
    QVERIFY(startSmtp(smtp, options));
    const QString journal = m_work.filePath(QStringLiteral("kill.sqlite"));
    constexpr int count = 12;
    const auto run = [&](QProcess &child) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(MAIL_DELIVERY_CHILD),
            { journal, smtp.url(), user, m_certificate.certificate, QString::number(count) });
        return child.waitForStarted();
    };

    QProcess first;
    QVERIFY(run(first));
    QTRY_VERIFY_WITH_TIMEOUT(smtp.received().size() >= 4, 60000);
    first.kill();
    first.waitForFinished();

    QProcess second;
    QVERIFY(run(second));
    QVERIFY(second.waitForFinished(120000));
    const QStringList lines
        = QString::fromUtf8(second.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    QCOMPARE(second.exitCode(), 0);

    QMap<QString, int> arrivals;
    for (const SmtpTestServer::Received &message : smtp.received())
        ++arrivals[message.recipients.value(0)];
    int uncertain = 0;
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        const QString state = line.section(QLatin1Char(' '), 1);
        const int received = arrivals.value(QStringLiteral("c%1@example.it").arg(key));
        if (state == DeliveryState::uncertain) {
            ++uncertain;
            QVERIFY2(received <= 1, qPrintable(line));
        } else {
            QCOMPARE(state, DeliveryState::sent);
            QCOMPARE(received, 1);
        }
    }
    QVERIFY(uncertain <= 1);
}

void TestMailDelivery::dryRunWritesWhatWouldBeSent()
{
    QTemporaryDir folder;
    MailDelivery::Setup dry = setup();
    dry.dryRunFolder = folder.path();
    dry.texts.subject = QStringLiteral("Avviso per //RagioneSociale\\\\");
    MailDelivery delivery(dry, nullptr, nullptr, nullptr, m_clock, [](auto) {});
    delivery.deliver(
        client(QStringLiteral("1"), QStringLiteral("a@example.it, b@example.it")), {}, letterPdf({}));
    delivery.deliver(client(QStringLiteral("2"), QString()), {}, letterPdf({}));
    EquipmentRecordData panda;
    panda.Modello = QStringLiteral("Panda");
    delivery.deliver(client(QStringLiteral("1"), QStringLiteral("a@example.it")), panda, letterPdf({}));

    QCOMPARE(delivery.entries().at(0).state, DeliveryState::written);
    QCOMPARE(delivery.entries().at(1).state, DeliveryState::noAddress);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.first().startsWith(QStringLiteral("1")));
    QFile eml(folder.filePath(files.first()));
    QVERIFY(eml.open(QIODevice::ReadOnly));
    const QByteArray bytes = eml.readAll();
    QVERIFY(bytes.contains("Subject: Avviso per Cliente 1\r\n"));
    QVERIFY(bytes.contains("To: a@example.it, b@example.it\r\n"));
    QVERIFY(bytes.contains(delivery.entries().at(0).messageId.toUtf8()));
    QCOMPARE(DeliveryReport::totals(delivery.entries()).left(10), QStringLiteral("Scritti 2,"));
}

void TestMailDelivery::sentCopyIsTheSentBytes()
{
    QString error;
    ImapTestServer imap;
    if (!imap.start(m_work.filePath(QStringLiteral("imap")), user, password, error))
        QSKIP(qPrintable(error));
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    SmtpTransport transport(serverFor(smtp));
    ImapSentFolder sent({ imap.url(QStringLiteral("Sent")), user, password, {} });
    MailDelivery delivery(setup(), &transport, &sent, nullptr, m_clock, [](auto) {});
    QByteArray pdf = letterPdf({});
    pdf += QByteArray(3000, '.') + "\r\n.\r\n";
    delivery.deliver(client(QStringLiteral("1"), QStringLiteral("a@example.it")), {}, pdf);
    delivery.deliver(client(QStringLiteral("2"), QStringLiteral("b@example.it")), {}, letterPdf({}));
    QCOMPARE(delivery.entries().at(0).sentCopy, QString());
    QCOMPARE(delivery.entries().at(1).sentCopy, QString());

    QList<QByteArray> arrived;
    for (const SmtpTestServer::Received &message : smtp.received())
        arrived.append(message.message);
    QList<QByteArray> copies = imap.messages(QStringLiteral("Sent"));
    std::sort(arrived.begin(), arrived.end());
    std::sort(copies.begin(), copies.end());
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies, arrived);

    // A Sent folder that refuses the copy is reported; the mail is not sent again.
    ImapSentFolder missing({ imap.url(QStringLiteral("Inesistente")), user, password, {} });
    MailDelivery second(setup(), &transport, &missing, nullptr, m_clock, [](auto) {});
    const DeliveryEntry entry
        = second.deliver(client(QStringLiteral("3"), QStringLiteral("c@example.it")), {}, letterPdf({}));
    QCOMPARE(entry.state, DeliveryState::sent);
    QVERIFY(entry.sentCopy.startsWith(QStringLiteral("copia in Posta inviata non salvata")));
    QCOMPARE(smtp.received().size(), 3);
}

void TestMailDelivery::passwordFromTheEnvironment()
{
    QString error;
    qputenv("PLICORA_SMTP_PASSWORD", "dall'ambiente");
    SystemPasswordSource source(EnvironmentSecrets::takeFromEnvironment());
    QCOMPARE(source.password(QStringLiteral("smtps://mail.example.it:465"), user, &error),
        std::optional<QString>(QStringLiteral("dall'ambiente")));
    // Standard input of a test is no terminal: a clear error, no prompt.
    if (!::isatty(0)) {
        QCOMPARE(
            SystemPasswordSource({}).password(QStringLiteral("smtps://mail.example.it:465"), user, &error),
            std::nullopt);
        QVERIFY(error.contains(QStringLiteral("PLICORA_SMTP_PASSWORD")));
    }
}

void TestMailDelivery::settingsRoundTrip()
{
    FakeSettingsStore store;
    MailSettings settings;
    settings.server = QStringLiteral("smtps://pec.example.it:465");
    settings.user = user;
    settings.senderName = QStringLiteral("Officina Rossi");
    settings.senderAddress = QStringLiteral("officina@pec.example.it");
    settings.replyTo = QStringLiteral("ufficio@example.it");
    settings.perMinute = 6;
    settings.caFile = QStringLiteral("/etc/ca.pem");
    settings.save(store);
    QCOMPARE(MailSettings::load(store), settings);
    QCOMPARE(store.values.value(QStringLiteral("Plicora/Posta/Server")), settings.server);
    for (const QString &value : std::as_const(store.values))
        QVERIFY(!value.contains(password));
}

QTEST_GUILESS_MAIN(TestMailDelivery)
#include "tst_mail_delivery.moc"
