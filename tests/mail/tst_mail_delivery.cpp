/*
 * Drives the delivery classes inside the test process against local SMTP and IMAP servers, with a
 * fake clock and with waits that are recorded or skipped instead of slept. A Delivery takes a
 * letter and its PDF, sends it through a MailChannel, notes each step in a DeliveryJournal and
 * gives back an entry. DeliverySink feeds one such Delivery, DeliveryLanes shares letters among
 * several, and DeliveryRun adds the lock, the choice of letters still due and the lanes. The tests
 * compare the entries with the journal and with what the server received. Two of them also use a
 * second process, one to leave a lock behind and one to be killed in the middle of a run.
 */
#include "merge/delivery/Delivery.h"
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryLanes.h"
#include "merge/delivery/DeliveryLock.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/delivery/DeliveryRun.h"
#include "merge/delivery/DeliverySink.h"
#include "merge/mail/MailChannel.h"
#include "merge/mail/MailSettings.h"
#include "platform/mail/PasswordSource.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/odf/OdfFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");

// An archive row with just the fields these tests need. The name is built from the id, so client 1
// is "Cliente 1", which the dry-run test finds again in the subject.
ClientRecordData client(const QString &id, const QString &email)
{
    ClientRecordData record;
    record.ID = id;
    record.RagioneSociale = QStringLiteral("Cliente %1").arg(id);
    record.EMail = email;
    return record;
}

// A letter of client `id` filled from a row with that address.
Recipient letter(const QString &id, const QString &email, qint64 autoid = 0)
{
    Recipient made;
    made.clientId = ClientId(id);
    // Tells letters of one client apart: with autoid 3 in the dry-run test, client 1 gets a second
    // letter beside the one with 0.
    made.autoid = autoid;
    made.client = client(id, email);
    return made;
}

// A few bytes with a PDF header and the client's id. They are carried as an attachment and not
// rendered, so no real page is needed.
QByteArray letterPdf(const QString &id)
{
    return "%PDF-1.4\nlettera " + id.toUtf8() + "\n%%EOF\n";
}

// The texts shared by most tests. No test creates the file at this prototype path; the one that
// needs a real prototype puts its own path in.
MailChannel::Setup mailTexts()
{
    MailChannel::Setup setup;
    setup.prototypePath = QStringLiteral("/prototipi/Avviso scadenza.odt");
    setup.fromName = QStringLiteral("Officina Rossi");
    setup.fromAddress = QStringLiteral("ufficio@officina.it");
    return setup;
}

// A delivery over a mail channel of its own, as one lane of a run has them.
struct MailLane
{
    // `journal` is borrowed and may be null, in which case nothing is remembered between runs. The
    // transport and the Sent folder are owned by the channel.
    MailLane(const Delivery::Setup &setup, std::unique_ptr<MailTransport> transport, DeliveryJournal *journal,
        const Clock &clock, Delivery::Wait wait, std::unique_ptr<SentFolder> sentFolder = {},
        const MailChannel::Setup &texts = mailTexts())
        : channel(texts, std::move(transport), std::move(sentFolder), clock)
        , delivery(setup, channel, journal, clock, std::move(wait))
    {
    }
    // Must stay above `delivery`, which is built with a reference to it: members are made in the
    // order of declaration and destroyed in reverse.
    MailChannel channel;
    Delivery delivery;
};

} // namespace

// Each test starts the servers it needs and names a journal file of its own, so the tests do not
// depend on each other's rows. They do share m_clock and m_waits, which a test that reads them has
// to set or clear first.
class TestMailDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lettersAgainstTheServer();
    void mailingIsWhatTheClientsReceive_data();
    void mailingIsWhatTheClientsReceive();
    void oneRunOfAMailingAtATime();
    void lettersJournaledBeforeMailingsCount();
    void messageOverTheServersSizeIsNotSent();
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
    // Starts `server` with the test certificate and login added to `options`.
    bool startSmtp(SmtpTestServer &server, SmtpTestServer::Options options = {});
    Delivery::Setup setup() const;
    std::unique_ptr<SmtpTransport> transportTo(
        const SmtpTestServer &smtp, const QString &secret = password) const;
    MailServer serverFor(const SmtpTestServer &smtp, const QString &secret = password) const;
    // Three lanes on one journal at `journalPath`; the login of lane
    // `refused` fails.
    std::vector<DeliveryLanes::Lane> threeLanes(const SmtpTestServer &smtp, const QString &journalPath,
        const Delivery::Setup &setup, int refused = -1);
    // Hands `letter` to `sink` as the writer does, from a file in `folder`
    // removed once told.
    static void handPdf(DeliveryLanes &sink, const Recipient &letter, const QTemporaryDir &folder);

    // A delivery run of `letters` by e-mail to `smtp` through the journal at
    // `journalPath`, each letter made as the writer makes it; its entries.
    QList<DeliveryEntry> runMailing(const SmtpTestServer &smtp, const QString &serverUrl,
        const MailChannel::Setup &texts, const QString &journalPath, const QList<Recipient> &letters,
        bool sendAgain = false, QString *note = nullptr);

    QTemporaryDir m_work;
    TestCertificate m_certificate;
    // Set by hand where the time matters. Channels and deliveries take it by reference, so a
    // change shows in all of them at once.
    FakeClock m_clock;
    // The waits a Delivery asked for, in order, filled by the wait functions of the tests that
    // check them.
    QList<std::chrono::milliseconds> m_waits;
};

// Without what the servers need, the whole class is skipped with the reason, not failed.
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

// The run key is the name under which the journal keeps the rows, so tests that look into the
// journal ask for "prova". The retry wait of one second is the 1000 ms that turns up among the
// expected waits.
Delivery::Setup TestMailDelivery::setup() const
{
    Delivery::Setup setup;
    setup.runKey = QStringLiteral("prova");
    setup.firstRetryWait = std::chrono::milliseconds(1000);
    return setup;
}

std::unique_ptr<SmtpTransport> TestMailDelivery::transportTo(
    const SmtpTestServer &smtp, const QString &secret) const
{
    return std::make_unique<SmtpTransport>(serverFor(smtp, secret));
}

// The order is address, user, password, certificate file. Tests that need a faulty server
// description take this one and change a single field.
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
    options.replies.insert(QStringLiteral("nessuno@example.it"),
        { QStringLiteral("550 5.1.1 Casella inesistente"), QStringLiteral("550 5.1.1 Casella inesistente") });
    QVERIFY(startSmtp(smtp, options));

    // One line of the table: the address field as the archive has it, the state expected in the
    // entry and the recipients of the message that arrives. An empty list means no message.
    struct Row
    {
        QString email;
        QString state;
        QStringList received;
    };
    // The checks below pick rows 0, 6 and 8 by position and count the states, so a new row belongs
    // at the end and changes the totals.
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
        // One of two addresses refused: the other gets it, the report names the refused one.
        { QStringLiteral("buona@example.it; nessuno@example.it"), DeliveryState::sent,
            { QStringLiteral("buona@example.it") } },
        // Addresses people have: an international domain goes in its ASCII
        // form, a quoted local part as it is.
        { QStringLiteral("utente@caffè.it"), DeliveryState::sent,
            { QStringLiteral("utente@xn--caff-8oa.it") } },
        { QStringLiteral("\"mario rossi\"@example.it"), DeliveryState::sent,
            { QStringLiteral("\"mario rossi\"@example.it") } },
        { QStringLiteral("utente@[192.168.1.1]"), DeliveryState::invalidAddress, {} },
    };

    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("table.sqlite")), nullptr);
    QVERIFY(journal);
    m_waits.clear();
    // The wait function notes the pause and returns at once, so retries cost the test no time.
    MailLane lane(setup(), transportTo(smtp), journal.get(), m_clock,
        [this](std::chrono::milliseconds wait) { m_waits.append(wait); });
    Delivery &delivery = lane.delivery;
    DeliverySink sink(delivery);
    QTemporaryDir letters;
    // One list of recipients for each expected message, in table order. That order can be relied
    // on because a single lane sends one letter after the other.
    QList<QStringList> expected;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Recipient given = letter(QString::number(i + 1), table.at(i).email);
        const QString file = letters.filePath(QStringLiteral("%1.pdf").arg(i));
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(letterPdf(given.client.ID));
        pdf.close();
        sink.letterReady(given, file);
        // A field with two addresses still gives one message with two recipients, so the row adds
        // one list, not two.
        if (!table.at(i).received.isEmpty())
            expected.append(table.at(i).received);
    }

    QCOMPARE(delivery.entries().size(), table.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        QCOMPARE(delivery.entries().at(i).state, table.at(i).state);
    // A refused address, a temporary refusal and a lost connection concern one letter each. None
    // of them may end the run.
    QVERIFY(!delivery.stopped());
    QVERIFY(delivery.entries().at(0).reply.startsWith(QStringLiteral("250")));
    QVERIFY(delivery.entries().at(6).reply.contains(QStringLiteral("550 5.1.1")));
    // The letter counts as sent because one of its addresses took it. The refused one survives in
    // the reply text alone, so this wording is what the user has to go by.
    QCOMPARE(delivery.entries().at(8).reply,
        QStringLiteral("rifiutato per nessuno@example.it (550 5.1.1 Casella inesistente)"));
    // One wait after the 451, one after the drop.
    QCOMPARE(m_waits, QList<std::chrono::milliseconds>(2, std::chrono::milliseconds(1000)));
    // The letters for paper are those of rows 2, 3, 4 and 11: one with no address and three that
    // can't be used. The refused letter of row 6 is not among them.
    QCOMPARE(sink.unsendable().size(), 4);

    const QList<SmtpTestServer::Received> received = smtp.received();
    QList<QStringList> recipients;
    for (const SmtpTestServer::Received &message : received) {
        recipients.append(message.recipients);
        // The field of row 4 carries a line break and an SMTP command. Its second address must not
        // turn up in any message, either as recipient or as text.
        QVERIFY(!message.message.contains("x@y.it"));
    }
    QCOMPARE(recipients, expected);
    QCOMPARE(smtp.dropped(), QStringList { QStringLiteral("cade@example.it") });

    // The journal knows the sent and the refused; the message ids match what arrived.
    const QList<DeliveryEntry> journaled = journal->entries(QStringLiteral("prova"));
    // Sent are rows 0, 1, 5, 7, 8, 9 and 10.
    QCOMPARE(DeliveryReport::count(journaled, DeliveryState::sent), 7);
    QCOMPARE(DeliveryReport::count(journaled, DeliveryState::refused), 1);
    // The id noted in the journal must be the one in the message itself, or the two could not be
    // matched later.
    QVERIFY(received.first().message.contains(journaled.first().messageId.toUtf8()));
    QCOMPARE(DeliveryReport::totals(delivery.entries()),
        QStringLiteral("Inviati 7, non inviati 0, rifiutati 1, da verificare 0, senza indirizzo 1, "
                       "indirizzo non valido 3"));

    // The same run again sends nothing twice; the refused letter is tried again.
    MailLane secondRun(setup(), transportTo(smtp), journal.get(), m_clock, [](auto) {});
    Delivery &again = secondRun.delivery;
    // This time the bytes are handed straight to deliver, without a sink or a file. The ids are
    // the same, so the journal recognises the letters.
    for (qsizetype i = 0; i < table.size(); ++i)
        again.deliver(letter(QString::number(i + 1), table.at(i).email), letterPdf(QString::number(i + 1)));
    // Of twelve letters one goes out again, the refused one. Those already sent are settled by the
    // journal and those without a usable address stay unsent.
    QCOMPARE(smtp.received().size(), received.size() + 1);
    QCOMPARE(smtp.received().last().recipients, QStringList { QStringLiteral("rifiuta@example.it") });
    QCOMPARE(again.entries().at(0).state, DeliveryState::sent);
    QCOMPARE(again.entries().at(6).state, DeliveryState::sent); // the script refused it once only
}

// Takes a whole run through its steps in the order they need: open, connect, begin, hand over each
// letter, finish. qFatal is used for failures, since QVERIFY can't leave a function that returns a
// value.
QList<DeliveryEntry> TestMailDelivery::runMailing(const SmtpTestServer &smtp, const QString &serverUrl,
    const MailChannel::Setup &texts, const QString &journalPath, const QList<Recipient> &letters,
    bool sendAgain, QString *note)
{
    DeliveryRun::Setup setup;
    setup.mailing = MailChannel::mailing(texts);
    // Catches the arguments by reference. That holds because `run` lives and ends inside this
    // function.
    setup.makeChannel = [&]() -> std::unique_ptr<Channel> {
        MailServer server = serverFor(smtp);
        // The address comes from the caller, so that the same server can be reached under another
        // spelling.
        server.url = serverUrl;
        return std::make_unique<MailChannel>(
            texts, std::make_unique<SmtpTransport>(server), nullptr, m_clock);
    };
    setup.journalPath = journalPath;
    setup.sendAgain = sendAgain;
    setup.wait = [](auto) {};
    // With two lanes the order of arrival is not fixed, so the caller sorts before it compares.
    setup.lanes = 2;
    DeliveryRun run(std::move(setup), letters);
    QString error;
    if (!run.open(&error) || !run.connect().accepted())
        qFatal("run not started: %s", qPrintable(error));
    // Read after open, which has looked up what this mailing already sent, and left empty when
    // there is nothing to tell.
    if (note)
        *note = run.alreadySentText();
    const QTemporaryDir files;
    // begin gives the letters still to be made. Clients already served are not in it, but they do
    // have entries at the end.
    for (const Recipient &letter : run.begin()) {
        // A slash in the key would name a folder that does not exist, so it becomes a hyphen in
        // the file name.
        const QString file = files.filePath(letter.key().text().replace(QLatin1Char('/'), QLatin1Char('-')));
        QFile pdf(file);
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write(letterPdf(letter.client.ID)) <= 0)
            qFatal("cannot write %s", qPrintable(file));
        pdf.close();
        run.sink().letterReady(letter, file);
    }
    // The entries are complete once finish has returned. It must also come before `files` goes, as
    // that removes the PDFs.
    run.finish();
    return run.entries();
}

// Who else is in the list, in what order, the server's spelling, or the
// prototype saved or zipped anew: the same mailing, and nobody gets a
// letter twice. Another text is another mailing, whose clients who had a
// letter of the same prototype lately get none unless asked.
void TestMailDelivery::mailingIsWhatTheClientsReceive_data()
{
    QTest::addColumn<QStringList>("second"); // the clients of the second run
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("mailed"); // the clients the second run mails
    QTest::addColumn<int>("skippedAsSent"); // said "già inviate in questo invio"

    const QStringList both { "1", "2" };
    // Clients 1 and 2 had their letter in the first run, hence two skipped and client 3 mailed.
    QTest::newRow("one client more") << QStringList { "1", "2", "3" } << QString() << QStringList { "3" }
                                     << 2;
    QTest::newRow("another order") << QStringList { "2", "1" } << QString() << QStringList() << 2;
    QTest::newRow("one client less") << QStringList { "2" } << QString() << QStringList() << 1;
    QTest::newRow("localhost for 127.0.0.1") << both << "server" << QStringList() << 2;
    QTest::newRow("prototype zipped anew") << both << "rezip" << QStringList() << 2;
    QTest::newRow("prototype saved again") << both << "meta" << QStringList() << 2;
    // Nobody is mailed, yet the count of skipped letters is 0: the new body makes another mailing,
    // and its clients are held back for the earlier letter of the same prototype, which is told in
    // another way.
    QTest::newRow("a corrected body") << both << "body" << QStringList() << 0;
    // The same change with sendAgain set, which lifts that hold for both clients.
    QTest::newRow("a corrected body, sent again") << both << "body again" << both << 0;
    // Both are mailed without being asked for again, because the earlier letter came from another
    // prototype.
    QTest::newRow("another prototype") << both << "content" << both << 0;
}

// Sends one mailing to clients 1 and 2, changes the one thing the row names, runs again on the
// same journal and checks who is mailed and what is said of the others.
void TestMailDelivery::mailingIsWhatTheClientsReceive()
{
    QFETCH(QStringList, second);
    QFETCH(QString, change);
    QFETCH(QStringList, mailed);
    QFETCH(int, skippedAsSent);

    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    QTemporaryDir folder;
    const QString prototype = folder.filePath(QStringLiteral("Avviso.odt"));
    // A real document is written here, because the rows that repack or replace it need a file to
    // work on.
    OdfFixture::letter({ QStringLiteral("Gentile //RagioneSociale\\\\") }).write(prototype);
    const QString journal = folder.filePath(QStringLiteral("Invii.sqlite"));
    MailChannel::Setup texts = mailTexts();
    texts.prototypePath = prototype;
    texts.texts.body = QStringLiteral("In allegato.");
    const auto lettersOf = [](const QStringList &ids) {
        QList<Recipient> letters;
        for (const QString &id : ids)
            letters.append(letter(id, QStringLiteral("c%1@example.it").arg(id)));
        return letters;
    };
    const QList<DeliveryEntry> first = runMailing(smtp, smtp.url(), texts, journal, lettersOf({ "1", "2" }));
    QCOMPARE(DeliveryReport::count(first, DeliveryState::sent), 2);
    QCOMPARE(smtp.received().size(), 2);

    QString serverUrl = smtp.url();
    bool sendAgain = false;
    // Runs a Python script that rewrites the prototype in place, its path being sys.argv[1]. The
    // path stays the same, so any difference the second run sees comes from the content of the
    // file.
    const auto repack = [&](const QString &script) {
        QProcess python;
        python.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, prototype });
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
    };
    if (change == QLatin1String("server")) {
        // The server listens at the same place. The name it is called by must not make another
        // mailing.
        serverUrl.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    } else if (change == QLatin1String("rezip")) {
        // Stored instead of deflated, entries in another order.
        repack(
            QStringLiteral("import sys, zipfile\n"
                           "p = sys.argv[1]; z = zipfile.ZipFile(p); e = [(i.filename, z.read(i)) for i in "
                           "z.infolist()]; z.close()\n"
                           "o = zipfile.ZipFile(p, 'w', zipfile.ZIP_STORED)\n"
                           "[o.writestr(n, d) for n, d in [e[0]] + list(reversed(e[1:]))]\no.close()\n"));
    } else if (change == QLatin1String("meta")) {
        // What a save writes anew by itself: the dates and the editing time.
        repack(
            QStringLiteral("import sys, zipfile\n"
                           "p = sys.argv[1]; z = zipfile.ZipFile(p); e = [(i.filename, z.read(i)) for i in "
                           "z.infolist()]; z.close()\n"
                           "meta = b'<?xml version=\"1.0\"?><office:document-meta "
                           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta>"
                           "<meta:creation-date>2027-01-04T10:00:00</meta:creation-date>"
                           "<meta:editing-duration>PT5M</meta:editing-duration></office:meta>"
                           "</office:document-meta>'\n"
                           "o = zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED)\n"
                           "[o.writestr(n, d) for n, d in e if n != 'meta.xml']\n"
                           "o.writestr('meta.xml', meta)\no.close()\n"));
    } else if (change.startsWith(QLatin1String("body"))) {
        texts.texts.body = QStringLiteral("In allegato, corretto.");
        // The rows "body" and "body again" share the corrected text and differ in this flag alone.
        sendAgain = change.endsWith(QLatin1String("again"));
    } else if (change == QLatin1String("content")) {
        // Another file with other content, while the first prototype stays as it was.
        const QString other = folder.filePath(QStringLiteral("Sollecito.odt"));
        OdfFixture::letter({ QStringLiteral("Sollecito per //RagioneSociale\\\\") }).write(other);
        texts.prototypePath = other;
    }

    QString note;
    const QList<DeliveryEntry> entries
        = runMailing(smtp, serverUrl, texts, journal, lettersOf(second), sendAgain, &note);
    QStringList got;
    for (qsizetype i = 2; i < smtp.received().size(); ++i)
        got.append(smtp.received().at(i).recipients.first().section(QLatin1Char('@'), 0, 0).mid(1));
    got.sort();
    QCOMPARE(got, mailed);
    // Clients who were skipped are reported too, so there is an entry for each client of the
    // second run.
    QCOMPARE(entries.size(), second.size());
    if (skippedAsSent > 0) {
        // The pieces are cut short so that singular and plural both fit: "1 lettera" and "2
        // lettere", "saltata" and "saltate".
        QVERIFY2(note.startsWith(QStringLiteral("%1 letter").arg(skippedAsSent)), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("in questo invio: saltat")), qPrintable(note));
    } else {
        // Nothing of this mailing was sent before, so the note stays empty, even for the corrected
        // body, whose clients are told one by one below.
        QCOMPARE(note, QString());
    }
    // A corrected text is another mailing: its clients had this prototype
    // lately, said with the day, and skipped unless sent again.
    if (change == QLatin1String("body")) {
        for (const DeliveryEntry &entry : entries) {
            QCOMPARE(entry.state, DeliveryState::sentBefore);
            QVERIFY2(entry.reply.startsWith(QStringLiteral("già inviata il ")), qPrintable(entry.reply));
        }
    }
    // For a run with nothing to do the summary is this one sentence instead of a row of zeros. The
    // corrected body is left out because its letters were held back for another mailing.
    if (mailed.isEmpty() && change != QLatin1String("body"))
        QCOMPARE(DeliveryReport::totals(entries),
            QStringLiteral("Nessuna lettera inviata: %1 già inviate in questo invio").arg(skippedAsSent));
}

// A journal written before mailings were kept: its letters sent lately
// count as sent from any prototype, so the upgrade mails nobody twice.
void TestMailDelivery::lettersJournaledBeforeMailingsCount()
{
    QTemporaryDir folder;
    const QString journalPath = folder.filePath(QStringLiteral("Invii.sqlite"));
    {
        // The block closes this journal before the run opens the same file.
        const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(journalPath, nullptr);
        QVERIFY(journal);
        DeliveryEntry old;
        old.letterKey = QStringLiteral("1");
        old.clientId = QStringLiteral("1");
        old.state = DeliveryState::sent;
        // Three days ago counts as lately, and the forty days of the second letter do not. The two
        // stand on either side of the limit without fixing where it lies.
        old.time = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(journal->record(QStringLiteral("chiave-di-prima"), old, nullptr));
        old.letterKey = old.clientId = QStringLiteral("2");
        old.time = QDateTime::currentDateTime().addDays(-40);
        QVERIFY(journal->record(QStringLiteral("chiave-di-prima"), old, nullptr));
    }
    DeliveryRun::Setup setup;
    setup.mailing = MailChannel::mailing(mailTexts());
    setup.journalPath = journalPath;
    // The channel gets no transport. The run is opened here but not connected, so nothing is sent
    // through it.
    setup.makeChannel = [this]() -> std::unique_ptr<Channel> {
        return std::make_unique<MailChannel>(mailTexts(), nullptr, nullptr, m_clock);
    };
    // The ages above are counted from the real time, so the fake clock is set to it.
    m_clock.time = QDateTime::currentDateTime();
    DeliveryRun run(setup,
        { letter(QStringLiteral("1"), QStringLiteral("a@example.it")),
            letter(QStringLiteral("2"), QStringLiteral("b@example.it")) });
    QString error;
    QVERIFY2(run.open(&error), qPrintable(error));
    // Only client 1 is held back. Client 2 had a letter too long ago to count.
    QCOMPARE(run.sentElsewhere().size(), 1);
    QCOMPARE(run.sentElsewhere().first().letterKey, QStringLiteral("1"));
}

// Two runs of one mailing at once: the second does not start, and says
// since when the first runs; once the first has ended, it may.
void TestMailDelivery::oneRunOfAMailingAtATime()
{
    QTemporaryDir folder;
    const QString journal = folder.filePath(QStringLiteral("Invii.sqlite"));
    QDateTime since;
    QString error;
    // The lock is held for as long as this object lives, which is why the second attempt below
    // fails.
    const std::unique_ptr<DeliveryLock> first
        = DeliveryLock::take(journal, QStringLiteral("abc"), &since, &error);
    QVERIFY2(first, qPrintable(error));
    QVERIFY(!DeliveryLock::take(journal, QStringLiteral("abc"), &since, &error));
    // A failed attempt fills `since` with the start of the run that holds the lock, which the
    // message to the user needs.
    QVERIFY(since.isValid());
    QVERIFY(DeliveryLock::busyText(since).startsWith(
        QStringLiteral("Un invio di queste lettere è già in corso (avviato alle ")));
    // The lock belongs to one key, not to the journal, so different mailings can run side by side.
    QVERIFY(DeliveryLock::take(journal, QStringLiteral("def"), &since, &error)); // another mailing

    // The same for a run: nothing opened, nothing sent.
    DeliveryRun::Setup setup;
    setup.mailing = { QStringLiteral("e-mail"), QStringLiteral("Avviso.odt"), QStringLiteral("1"), {} };
    setup.journalPath = journal;
    setup.makeChannel = [this]() -> std::unique_ptr<Channel> {
        return std::make_unique<MailChannel>(mailTexts(), nullptr, nullptr, m_clock);
    };
    // Taken with the key the run works out for itself. If the two keys differed, open would
    // succeed below.
    const std::unique_ptr<DeliveryLock> busy
        = DeliveryLock::take(journal, setup.mailing.key(), &since, &error);
    QVERIFY(busy);
    DeliveryRun refused(setup, { letter(QStringLiteral("1"), QStringLiteral("a@example.it")) });
    QVERIFY(!refused.open(&error));
    QVERIFY2(
        error.startsWith(QStringLiteral("Un invio di queste lettere è già in corso")), qPrintable(error));

    // A lock its program left behind when it died is taken over.
    const pid_t child = ::fork();
    // The child has to leave through _exit in either case. A normal return would go on running the
    // tests in a second process and clean up folders the parent still uses.
    if (child == 0) {
        QDateTime unused;
        const std::unique_ptr<DeliveryLock> left
            = DeliveryLock::take(journal, QStringLiteral("ghi"), &unused, nullptr);
        ::_exit(left ? 0 : 1); // no destructor: the lock file stays
    }
    int status = 0;
    // Waits until the child is gone and collected, so that the lock looked at below has no living
    // owner.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 0);
    // The file is still there, so the take that follows succeeds by taking over a leftover and not
    // by finding a free place.
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("Invii-in-corso/ghi.lock"))));
    QVERIFY(DeliveryLock::take(journal, QStringLiteral("ghi"), &since, &error));
}

void TestMailDelivery::messageOverTheServersSizeIsNotSent()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    // Shown to the user in whole KB rounded down: 20000 / 1024 is 19.5, hence "19 KB" below.
    options.sizeLimit = 20000;
    QVERIFY(startSmtp(smtp, options));
    MailLane lane(setup(), transportTo(smtp), nullptr, m_clock, [](auto) {});
    QVERIFY(lane.channel.check().accepted());
    const DeliveryEntry small
        = lane.delivery.deliver(letter(QStringLiteral("1"), QStringLiteral("a@example.it")), letterPdf({}));
    QCOMPARE(small.state, DeliveryState::sent);
    // 30000 extra bytes are over the limit even before the attachment is encoded for mail, which
    // makes it larger still.
    const DeliveryEntry large = lane.delivery.deliver(
        letter(QStringLiteral("2"), QStringLiteral("b@example.it")), letterPdf({}) + QByteArray(30000, 'x'));
    QCOMPARE(large.state, DeliveryState::refused);
    QVERIFY2(
        large.reply.contains(QStringLiteral("oltre il limite del server (19 KB)")), qPrintable(large.reply));
    QCOMPARE(smtp.received().size(), 1);
    // The limit stops this letter alone. Smaller ones after it can still go.
    QVERIFY(!lane.delivery.stopped());
}

void TestMailDelivery::paceHoldsTheRate()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    // More refusals than the delivery makes attempts, so that the server stays busy through the
    // whole letter.
    options.replies.insert(QStringLiteral("tardi@example.it"),
        { QStringLiteral("421 4.7.0 Troppi messaggi"), QStringLiteral("421 4.7.0 Troppi messaggi"),
            QStringLiteral("421 4.7.0 Troppi messaggi"), QStringLiteral("421 4.7.0 Troppi messaggi") });
    QVERIFY(startSmtp(smtp, options));
    Delivery::Setup paced = setup();
    // Six a minute means one letter every ten seconds.
    paced.perMinute = 6;
    m_waits.clear();
    m_clock.time = QDateTime(QDate(2026, 3, 4), QTime(9, 0));
    // Here a wait also moves the clock forward, as a real pause would. Without that, the rate
    // would ask for the same pause again.
    MailLane lane(paced, transportTo(smtp), nullptr, m_clock, [this](std::chrono::milliseconds wait) {
        m_waits.append(wait);
        m_clock.time = m_clock.time.addMSecs(wait.count());
    });
    Delivery &delivery = lane.delivery;
    delivery.deliver(
        letter(QStringLiteral("1"), QStringLiteral("a@example.it")), letterPdf(QStringLiteral("1")));
    // Letter 1 went at 9:00:00 and it is now 9:00:04, so letter 2 waits the missing 6 seconds and
    // goes at 9:00:10.
    m_clock.time = m_clock.time.addSecs(4);
    delivery.deliver(
        letter(QStringLiteral("2"), QStringLiteral("b@example.it")), letterPdf(QStringLiteral("2")));
    // At 9:00:40 the last letter is 30 seconds old, more than the rate asks, and letter 3 goes
    // without a wait.
    m_clock.time = m_clock.time.addSecs(30);
    delivery.deliver(
        letter(QStringLiteral("3"), QStringLiteral("c@example.it")), letterPdf(QStringLiteral("3")));
    using ms = std::chrono::milliseconds;
    // One wait for three letters: none for the first, 6000 ms for the second, none for the third.
    QCOMPARE(m_waits, (QList<ms> { ms(6000) }));

    // A server closing (421) speaks of itself: waited for once, as long as
    // it asks (after the pause the rate asks), tried once more, then the
    // run stops in its words and the next letter is not tried.
    m_waits.clear();
    const DeliveryEntry busy
        = delivery.deliver(letter(QStringLiteral("4"), QStringLiteral("tardi@example.it")), letterPdf({}));
    QCOMPARE(busy.state, DeliveryState::notSent);
    QVERIFY(busy.reply.startsWith(QStringLiteral("421")));
    QVERIFY(delivery.stopped());
    QVERIFY2(delivery.stopReason().contains(QStringLiteral("421 4.7.0 Troppi messaggi")),
        qPrintable(delivery.stopReason()));
    // Letter 4 follows letter 3 at once and waits the full 10 seconds. After the first 421 comes
    // the retry wait of 1 second, then the 9 seconds still missing from the ten between two
    // attempts.
    QCOMPARE(m_waits, (QList<ms> { ms(10000), ms(1000), ms(9000) }));
    const DeliveryEntry after
        = delivery.deliver(letter(QStringLiteral("5"), QStringLiteral("e@example.it")), letterPdf({}));
    QCOMPARE(after.state, DeliveryState::notSent);
    // Letters 1, 2 and 3 arrived. The one refused for load and the one after it did not.
    QCOMPARE(smtp.received().size(), 3);
}

void TestMailDelivery::refusedLoginStopsTheRun()
{
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    // First the transport alone: check logs in without sending a letter, and the reply must not
    // repeat the secret.
    SmtpTransport wrong(serverFor(smtp, QStringLiteral("sbagliata")));
    const SendOutcome check = wrong.check();
    QCOMPARE(int(check.kind), int(SendOutcome::Kind::LoginRefused));
    QVERIFY(!check.reply.contains(QStringLiteral("sbagliata")));

    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("login.sqlite")), nullptr);
    // Then a whole delivery with the same wrong password. It has a journal, so that the file can
    // be searched for the password afterwards.
    MailLane lane(
        setup(), transportTo(smtp, QStringLiteral("sbagliata")), journal.get(), m_clock, [](auto) {});
    Delivery &delivery = lane.delivery;
    delivery.deliver(letter(QStringLiteral("1"), QStringLiteral("a@example.it")), letterPdf({}));
    delivery.deliver(letter(QStringLiteral("2"), QStringLiteral("b@example.it")), letterPdf({}));
    QVERIFY(delivery.stopped());
    QVERIFY2(delivery.stopReason().contains(QStringLiteral("accesso rifiutato")),
        qPrintable(delivery.stopReason()));
    // Both letters are "not sent", not "refused": nothing was wrong with them, and they can go in
    // a later run.
    QCOMPARE(delivery.entries().at(0).state, DeliveryState::notSent);
    QCOMPARE(delivery.entries().at(1).state, DeliveryState::notSent);
    QVERIFY(smtp.received().isEmpty());
    // Nothing of the password anywhere the user or a log could read it.
    QFile file(m_work.filePath(QStringLiteral("login.sqlite")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("sbagliata"));
    QVERIFY(!DeliveryReport::csv(delivery.entries()).contains("sbagliata"));

    // The same server takes the right password, so the refusals above came from the password and
    // not from the set-up.
    SmtpTransport right(serverFor(smtp));
    QCOMPARE(int(right.check().kind), int(SendOutcome::Kind::Accepted));
}

void TestMailDelivery::lanesSendEachLetterOnce_data()
{
    QTest::addColumn<bool>("oneRefused"); // the third lane's login is refused

    QTest::newRow("three lanes") << false;
    QTest::newRow("one refused") << true;
}

// Gives each lane a login, a connection to the journal file and a delivery of its own. `refused`
// is the index of the lane that gets a wrong password, with -1 for none.
std::vector<DeliveryLanes::Lane> TestMailDelivery::threeLanes(
    const SmtpTestServer &smtp, const QString &journalPath, const Delivery::Setup &setup, int refused)
{
    std::vector<DeliveryLanes::Lane> lanes;
    for (int i = 0; i < 3; ++i) {
        DeliveryLanes::Lane lane;
        lane.channel = std::make_unique<MailChannel>(mailTexts(),
            transportTo(smtp, i == refused ? QStringLiteral("sbagliata") : password), nullptr, m_clock);
        // Each lane opens the file for itself, so what one lane knows of another's letters comes
        // through the database.
        lane.journal = DeliveryJournal::open(journalPath, nullptr);
        if (!lane.journal)
            qFatal("journal %s not opened", qPrintable(journalPath));
        // The delivery keeps to the channel and the journal by address. Both are on the heap, so
        // moving the lane into the vector leaves those addresses valid.
        lane.delivery
            = std::make_unique<Delivery>(setup, *lane.channel, lane.journal.get(), m_clock, [](auto) {});
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

void TestMailDelivery::handPdf(DeliveryLanes &sink, const Recipient &letter, const QTemporaryDir &folder)
{
    static int handed = 0;
    // The counter runs on through all calls, so that a letter handed over several times gets a new
    // file each time.
    const QString file = folder.filePath(QStringLiteral("%1.pdf").arg(++handed));
    QFile pdf(file);
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(letterPdf(letter.client.ID)) <= 0)
        qFatal("cannot write %s", qPrintable(file));
    pdf.close();
    sink.letterReady(letter, file);
    // The file goes as soon as letterReady returns, though the letter may still be queued. The
    // lanes must therefore have taken the bytes by then.
    QFile::remove(file);
}

void TestMailDelivery::lanesSendEachLetterOnce()
{
    QFETCH(bool, oneRefused);
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    // Each row has its own journal, or the second would find all its letters already sent by the
    // first.
    const QString journalPath = m_work.filePath(QStringLiteral("lanes-%1.sqlite").arg(oneRefused));
    // Lane 2 is the third, and -1 matches no lane.
    DeliveryLanes sink(threeLanes(smtp, journalPath, setup(), oneRefused ? 2 : -1));
    // 40 letters, one the office could not make and one without an address.
    const QTemporaryDir files;
    constexpr int letters = 40;
    for (int i = 1; i <= letters; ++i) {
        const Recipient given
            = letter(QString::number(i), i == 7 ? QString() : QStringLiteral("c%1@example.it").arg(i));
        if (i == 5) {
            // The letter that could not be made is told to the sink as well, and so gets an entry
            // like the others.
            sink.letterFailed(given, QStringLiteral("LibreOffice non risponde"));
            continue;
        }
        handPdf(sink, given, files);
    }
    // Waits for what the lanes still have in hand. Entries and stop reason are read after this.
    sink.finish();

    const QList<DeliveryEntry> entries = sink.entries();
    QCOMPARE(entries.size(), letters);
    QSet<QString> told;
    for (const DeliveryEntry &entry : entries)
        told.insert(entry.clientId);
    // As many different clients as entries: each letter is told once, whichever lane had it.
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
    // As many messages as different addresses, so no address received two.
    QCOMPARE(smtp.received().size(), arrivals.size());
    if (!oneRefused) {
        QVERIFY(sink.stopReason().isEmpty());
        // 38: of the 40 letters number 5 was not made and number 7 has no address.
        QCOMPARE(inState(DeliveryState::sent), letters - 2);
    } else {
        // The run stops as one: after the refusal nothing more is handed over.
        QVERIFY2(
            sink.stopReason().contains(QStringLiteral("accesso rifiutato")), qPrintable(sink.stopReason()));
        QVERIFY(inState(DeliveryState::notSent) >= 1);
        // How many went before the refusal depends on the timing of the lanes, so the test fixes
        // only the sum of sent and not sent.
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
    Delivery::Setup resending = setup();
    // With this set, a letter another lane is still sending looks in the journal just like one
    // left over from a killed run. The lanes must keep copies apart in some other way than by that
    // state.
    resending.resendUncertain = true;
    DeliveryLanes sink(threeLanes(smtp, m_work.filePath(QStringLiteral("same.sqlite")), resending));
    const QTemporaryDir files;
    const Recipient twice = letter(QStringLiteral("9"), QStringLiteral("nove@example.it"));
    const Recipient other = letter(QStringLiteral("10"), QStringLiteral("dieci@example.it"));
    for (int i = 0; i < 6; ++i)
        handPdf(sink, twice, files);
    handPdf(sink, other, files);
    sink.finish();

    // Six copies and one other letter make two messages.
    QCOMPARE(smtp.received().size(), 2);
    const QList<DeliveryEntry> entries = sink.entries();
    // Each copy still gets an entry, 6 + 1 = 7, and all of them say sent, as the client has the
    // letter.
    QCOMPARE(entries.size(), 7);
    QVERIFY(std::all_of(entries.cbegin(), entries.cend(),
        [](const DeliveryEntry &entry) { return entry.state == DeliveryState::sent; }));
}

void TestMailDelivery::certificateIsVerified()
{
    SmtpTestServer smtps;
    SmtpTestServer::Options options;
    // TLS from the first byte, which is why the address begins with smtps.
    options.security = SmtpTestServer::Security::Tls;
    QVERIFY(startSmtp(smtps, options));
    QVERIFY(smtps.url().startsWith(QStringLiteral("smtps://")));

    SmtpTransport trusted(serverFor(smtps));
    // A raw message through the transport alone, with no journal, channel or PDF. It shows that
    // the certificate is accepted when its file is given.
    const SendOutcome sent = trusted.send(QStringLiteral("ufficio@officina.it"),
        { QStringLiteral("a@example.it") }, "Subject: prova\r\n\r\ncorpo\r\n");
    QVERIFY2(sent.accepted(), qPrintable(sent.reply));

    MailServer untrusted = serverFor(smtps);
    // With no file named, the test certificate has nobody to vouch for it and the connection must
    // fail before the login.
    untrusted.caFile.clear();
    SmtpTransport refused(untrusted);
    const SendOutcome outcome = refused.check();
    QCOMPARE(int(outcome.kind), int(SendOutcome::Kind::TlsFailure));
    // The next letter would meet the same certificate, so the run has to end here.
    QVERIFY(outcome.stopsRun());
    QVERIFY(outcome.reply.contains(QStringLiteral("certificato")));

    MailServer wrongScheme = serverFor(smtps);
    // An address that is not for mail has an outcome of its own, apart from the failures of a
    // server.
    wrongScheme.url = QStringLiteral("http://127.0.0.1:25");
    QCOMPARE(int(SmtpTransport(wrongScheme).check().kind), int(SendOutcome::Kind::Unusable));
    // The one message is that of the first transport. The two refused ones delivered nothing.
    QCOMPARE(smtps.received().size(), 1);
}

void TestMailDelivery::uncertainLettersWaitForResendUncertain()
{
    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp));
    const std::unique_ptr<DeliveryJournal> journal
        = DeliveryJournal::open(m_work.filePath(QStringLiteral("uncertain.sqlite")), nullptr);
    const Recipient left = letter(QStringLiteral("7"), QStringLiteral("sette@example.it"));
    DeliveryEntry crashed;
    crashed.letterKey = left.key().text();
    crashed.clientId = left.clientId.text();
    // The state a letter has between the start of its handover and the server's answer. A run
    // killed at that point leaves such a row, and nobody can tell whether the letter arrived.
    crashed.state = DeliveryState::sending;
    crashed.messageId = QStringLiteral("vecchio@officina.it");
    QVERIFY(journal->record(QStringLiteral("prova"), crashed, nullptr));

    MailLane firstRun(setup(), transportTo(smtp), journal.get(), m_clock, [](auto) {});
    Delivery &first = firstRun.delivery;
    // Settled without a letter: the run makes no PDF for it.
    QVERIFY(first.earlierOutcome(left.key()));
    // A letter the journal has no row for has no earlier outcome and is due.
    QVERIFY(!first.earlierOutcome(letter(QStringLiteral("8"), QStringLiteral("otto@example.it")).key()));
    QCOMPARE(first.deliver(left, letterPdf({})).state, DeliveryState::uncertain);
    QVERIFY(smtp.received().isEmpty());
    // The doubt is also written down: the row left at "sending" is now "uncertain" for the runs to
    // come.
    QCOMPARE(journal->find(QStringLiteral("prova"), crashed.letterKey)->state, DeliveryState::uncertain);

    Delivery::Setup resend = setup();
    resend.resendUncertain = true;
    MailLane secondRun(resend, transportTo(smtp), journal.get(), m_clock, [](auto) {});
    Delivery &second = secondRun.delivery;
    // With resendUncertain the same row no longer settles the letter, so a run would make its PDF
    // and send it.
    QVERIFY(!second.earlierOutcome(left.key()));
    QCOMPARE(second.deliver(left, letterPdf({})).state, DeliveryState::sent);
    QCOMPARE(smtp.received().size(), 1);
    // Sent is settled whatever the archive says of the client now.
    MailLane thirdRun(resend, transportTo(smtp), journal.get(), m_clock, [](auto) {});
    // The same client, now without an address. The key does not depend on the address, so the
    // earlier outcome is still found.
    const Recipient moved = letter(QStringLiteral("7"), QString());
    QCOMPARE(thirdRun.delivery.earlierOutcome(moved.key())->state, DeliveryState::sent);
    QCOMPARE(thirdRun.delivery.deliver(moved, letterPdf({})).state, DeliveryState::sent);
    // Even with resendUncertain set, a letter known as sent stays sent. The flag opens doubtful
    // letters, not finished ones.
    QCOMPARE(smtp.received().size(), 1);
}

// The lanes of a run share one journal: their "in invio" rows, synced
// together, all land, and each call returns with its own row written.
void TestMailDelivery::journalTakesRowsFromManyThreads()
{
    const QString path = m_work.filePath(QStringLiteral("threads.sqlite"));
    // One journal object for all threads, unlike threeLanes, where each lane opens its own.
    const std::unique_ptr<DeliveryJournal> journal = DeliveryJournal::open(path, nullptr);
    QVERIFY(journal);
    const QString run = QStringLiteral("insieme");
    constexpr int threads = 8;
    constexpr int letters = 60;
    // The threads just count. QVERIFY is left to the test's own thread, because it works by
    // leaving the function it stands in.
    std::atomic<int> failures { 0 };
    std::atomic<int> unreadable { 0 };
    std::vector<std::thread> lanes;
    for (int t = 0; t < threads; ++t) {
        // `t` is copied because the loop goes on changing it. The rest can be caught by reference,
        // since the threads are joined before those variables go.
        lanes.emplace_back([&, t] {
            for (int i = 0; i < letters; ++i) {
                DeliveryEntry entry;
                entry.letterKey = QStringLiteral("%1/%2").arg(t).arg(i);
                entry.clientId = QString::number(t);
                entry.state = DeliveryState::sending;
                failures += !journal->record(run, entry, nullptr);
                // Written when the call returns, not later with the batch.
                const std::optional<DeliveryEntry> written = journal->find(run, entry.letterKey);
                // Adds one when the row is missing or still has another state. Testing for the
                // missing row first keeps an empty optional from being read.
                unreadable += !written || written->state != DeliveryState::sending;
                entry.state = DeliveryState::sent;
                // The same key again: this must change the row, not add a second one.
                failures += !journal->record(run, entry, nullptr);
            }
        });
    }
    for (std::thread &lane : lanes)
        lane.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(unreadable.load(), 0);

    // Opened anew, so the rows are read through another connection and not from anything the first
    // object still holds.
    const std::unique_ptr<DeliveryJournal> again = DeliveryJournal::open(path, nullptr);
    const QList<DeliveryEntry> entries = again->entries(run);
    QSet<QString> keys;
    for (const DeliveryEntry &entry : entries) {
        QCOMPARE(entry.state, DeliveryState::sent);
        keys.insert(entry.letterKey);
    }
    // 8 threads with 60 letters each are 480 rows. Two rows for each letter would give 960.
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
    // The delay spreads the sending out, so that the kill falls in the middle of the run and may
    // well hit a handover.
    options.delaySeconds = 0.3;
    QVERIFY(startSmtp(smtp, options));
    const QString journal = m_work.filePath(QStringLiteral("kill.sqlite"));
    constexpr int count = 12;
    // Both runs are started by this same code and so get the same journal and the same letters, as
    // if a user repeated the command.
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
    // At least 4 of the 12 have arrived, so there is something the second run must not repeat and,
    // as a rule, something left to do.
    QTRY_VERIFY_WITH_TIMEOUT(smtp.received().size() >= 4, 60000);
    // The child can't react to this: nothing is tidied up and the journal stays as it is at that
    // moment.
    first.kill();
    // The first run must be gone before the second starts on the same journal.
    first.waitForFinished();

    QProcess second;
    QVERIFY(run(second));
    QVERIFY(second.waitForFinished(120000));
    const QStringList lines
        = QString::fromUtf8(second.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The child prints a line for each letter, including those the first run had sent.
    QCOMPARE(lines.size(), count);
    QCOMPARE(second.exitCode(), 0);

    QMap<QString, int> arrivals;
    // The server counts the messages of both runs together, so a letter sent by each of them would
    // show up as 2.
    for (const SmtpTestServer::Received &message : smtp.received())
        ++arrivals[message.recipients.value(0)];
    int uncertain = 0;
    for (const QString &line : lines) {
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        // All after the first space, because a state can be made of several words.
        const QString state = line.section(QLatin1Char(' '), 1);
        const int received = arrivals.value(QStringLiteral("c%1@example.it").arg(key));
        if (state == DeliveryState::uncertain) {
            ++uncertain;
            // The kill fell between the handover and the answer. One message or none are both
            // right, two are not.
            QVERIFY2(received <= 1, qPrintable(line));
        } else {
            QCOMPARE(state, DeliveryState::sent);
            QCOMPARE(received, 1);
        }
    }
    // One letter at a time is being handed over, so the kill can leave no more than one in doubt.
    QVERIFY(uncertain <= 1);
}

void TestMailDelivery::dryRunWritesWhatWouldBeSent()
{
    QTemporaryDir folder;
    Delivery::Setup dry = setup();
    dry.dryRunFolder = folder.path();
    MailChannel::Setup texts = mailTexts();
    texts.texts.subject = QStringLiteral("Avviso per //RagioneSociale\\\\");
    // No transport and no journal: the dry run has no way to a server and leaves no trace that
    // could hold back the real run.
    MailLane lane(
        dry, nullptr, nullptr, m_clock, [](auto) {}, nullptr, texts);
    Delivery &delivery = lane.delivery;
    delivery.deliver(
        letter(QStringLiteral("1"), QStringLiteral("a@example.it, b@example.it")), letterPdf({}));
    delivery.deliver(letter(QStringLiteral("2"), QString()), letterPdf({}));
    // A reminder for one piece of the same client is a letter of its own.
    Recipient panda = letter(QStringLiteral("1"), QStringLiteral("a@example.it"), 3);
    panda.equipment.Modello = QStringLiteral("Panda");
    delivery.deliver(panda, letterPdf({}));

    QCOMPARE(delivery.entries().at(0).state, DeliveryState::written);
    QCOMPARE(delivery.entries().at(1).state, DeliveryState::noAddress);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    // Two files for three letters: client 2 has no address, and the second letter of client 1 does
    // not overwrite the first.
    QCOMPARE(files.size(), 2);
    QVERIFY(files.first().startsWith(QStringLiteral("1")));
    QFile eml(folder.filePath(files.first()));
    QVERIFY(eml.open(QIODevice::ReadOnly));
    const QByteArray bytes = eml.readAll();
    QVERIFY(bytes.contains("Subject: Avviso per Cliente 1\r\n"));
    QVERIFY(bytes.contains("To: a@example.it, b@example.it\r\n"));
    // The id in the entry is the one in the file, so the report and the written message can be
    // matched.
    QVERIFY(bytes.contains(delivery.entries().at(0).messageId.toUtf8()));
    // The first ten characters are exactly "Scritti 2,"; the other counts are not part of this
    // test.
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
    // The Sent folder is in the box of the test's IMAP server, so the copies can be read back from
    // there.
    MailLane lane(
        setup(), transportTo(smtp), nullptr, m_clock, [](auto) {},
        std::make_unique<ImapSentFolder>(
            MailServer { imap.url(QStringLiteral("Sent")), user, password, {} }));
    Delivery &delivery = lane.delivery;
    QByteArray pdf = letterPdf({});
    // A line with a single dot is how SMTP marks the end of a message. Put into the PDF, it must
    // neither cut the mail short nor make the copy differ.
    pdf += QByteArray(3000, '.') + "\r\n.\r\n";
    delivery.deliver(letter(QStringLiteral("1"), QStringLiteral("a@example.it")), pdf);
    delivery.deliver(letter(QStringLiteral("2"), QStringLiteral("b@example.it")), letterPdf({}));
    // An empty text means there is nothing to report about the copy.
    QCOMPARE(delivery.entries().at(0).sentCopy, QString());
    QCOMPARE(delivery.entries().at(1).sentCopy, QString());

    QList<QByteArray> arrived;
    for (const SmtpTestServer::Received &message : smtp.received())
        arrived.append(message.message);
    QList<QByteArray> copies = imap.messages(QStringLiteral("Sent"));
    // Both lists are sorted because the test is about equal bytes, not about the order in which
    // either server gives its messages.
    std::sort(arrived.begin(), arrived.end());
    std::sort(copies.begin(), copies.end());
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies, arrived);

    // A Sent folder that refuses the copy is reported; the mail is not sent again.
    MailLane secondLane(
        setup(), transportTo(smtp), nullptr, m_clock, [](auto) {},
        std::make_unique<ImapSentFolder>(
            MailServer { imap.url(QStringLiteral("Inesistente")), user, password, {} }));
    Delivery &second = secondLane.delivery;
    const DeliveryEntry entry
        = second.deliver(letter(QStringLiteral("3"), QStringLiteral("c@example.it")), letterPdf({}));
    // A failed copy does not touch the state. Calling the letter unsent would have it mailed a
    // second time.
    QCOMPARE(entry.state, DeliveryState::sent);
    QVERIFY(entry.sentCopy.startsWith(QStringLiteral("copia in Posta inviata non salvata")));
    // Two letters before and this one, once, in spite of the failed copy.
    QCOMPARE(smtp.received().size(), 3);
}

void TestMailDelivery::passwordFromTheEnvironment()
{
    QString error;
    qputenv("PLICORA_SMTP_PASSWORD", "dall'ambiente");
    // Reads the variable set just above, so the order of these lines matters. The source below is
    // built without these secrets and must do without the password.
    SystemPasswordSource source(EnvironmentSecrets::takeFromEnvironment());
    QCOMPARE(source.password(QStringLiteral("smtps://mail.example.it:465"), user, &error),
        std::optional<QString>(QStringLiteral("dall'ambiente")));
    // Standard input of a test is no terminal: a clear error, no prompt.
    if (!::isatty(0)) {
        QCOMPARE(
            SystemPasswordSource({}).password(QStringLiteral("smtps://mail.example.it:465"), user, &error),
            std::nullopt);
        // The message has to name the variable, as that is how a run without a terminal can be
        // given the password.
        QVERIFY(error.contains(QStringLiteral("PLICORA_SMTP_PASSWORD")));
    }
}

// Saves the settings to a store in memory, loads them back and then checks how name and address
// field together give the sender.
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
    // Fixes the name the value is stored under. Under a changed name, settings saved earlier would
    // no longer be found.
    QCOMPARE(store.values.value(QStringLiteral("Plicora/Posta/Server")), settings.server);
    for (const QString &value : std::as_const(store.values))
        QVERIFY(!value.contains(password));

    // The address field takes a sender as mail programs write it; the name
    // field, when filled, names it.
    QCOMPARE(settings.sender()->name, QStringLiteral("Officina Rossi"));
    // With the name field empty, the name written in the address field comes into play.
    settings.senderName.clear();
    settings.senderAddress = QStringLiteral("Ufficio Rossi <ufficio@officina.it>");
    QCOMPARE(settings.sender()->name, QStringLiteral("Ufficio Rossi"));
    QCOMPARE(settings.sender()->address, QStringLiteral("ufficio@officina.it"));
    // The closing bracket is missing. There must be no sender at all, not a guess made from the
    // readable part.
    settings.senderAddress = QStringLiteral("Ufficio Rossi <ufficio@officina.it");
    QVERIFY(!settings.sender());
}

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMailDelivery)
#include "tst_mail_delivery.moc"
