// Fax numbers as the archive holds them, and both ways a fax leaves: a
// message to the e-mail-to-fax gateway (the tests' SMTP server), a job on a
// CUPS fax queue (a private scheduler whose backend records what it got).
#include "merge/delivery/DeliveryRun.h"
#include "merge/delivery/DeliverySink.h"
#include "merge/fax/FaxGatewayChannel.h"
#include "merge/fax/FaxNumber.h"
#include "merge/fax/FaxQueueChannel.h"
#include "merge/fax/FaxSettings.h"
#include "platform/mail/SmtpTransport.h"
#include "platform/print/CupsPrinter.h"
#include "tests/support/FakeServices.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/print/CupsServer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The gateway test gives this login both to the test SMTP server and to the SmtpTransport that
// talks to it, so the two sides agree only while both read these constants.
const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");

// The id goes into both clientId and client.ID, and the fax text into Tele2 just as typed, so
// reading the number is left to the channel under test. A null `fax` makes a client without a
// number.
Recipient letter(const QString &id, const QString &fax)
{
    Recipient made;
    made.clientId = ClientId(id);
    made.client.ID = id;
    made.client.RagioneSociale = QStringLiteral("Cliente %1").arg(id);
    made.client.Tele2 = fax;
    return made;
}

// One letter for each outcome: 1 and 2 have valid numbers written differently, 3 has none, 4 has
// one that is too short. The tests find them by position, entries.at(0) being client 1, so a new
// letter belongs at the end, and the expected sizes change with it.
const QList<Recipient> letters { letter(QStringLiteral("1"), QStringLiteral("0832 241179")),
    letter(QStringLiteral("2"), QStringLiteral("+39 0832.303.012")), letter(QStringLiteral("3"), QString()),
    letter(QStringLiteral("4"), QStringLiteral("0832 1")) };

// Runs `setup` over `letters`, each letter's file `pdf`; the run's entries
// and the letters left for paper.
struct Ran
{
    // Holds an entry for the letters that could not be faxed too, in the order of `letters`.
    QList<DeliveryEntry> entries;
    QList<Recipient> unsendable;
    QString alreadySent;
};

// Takes a run through its whole life: open, connect, begin, a file for each recipient, finish.
// Failures end the program with qFatal, because QVERIFY returns without a value and cannot be used
// in a function that returns Ran.
Ran runFaxes(DeliveryRun::Setup setup, const QByteArray &pdf)
{
    // Pauses the run asks for take no time here. A channel's own wait is separate and is not
    // touched by this.
    setup.wait = [](auto) {};
    DeliveryRun run(std::move(setup), letters);
    QString error;
    if (!run.open(&error))
        qFatal("run not opened: %s", qPrintable(error));
    if (const SendOutcome login = run.connect(); !login.accepted())
        qFatal("run not started: %s", qPrintable(login.reply));
    // Read before begin(), so it tells what the journal knew from earlier runs and not what this
    // one sends.
    const QString alreadySent = run.alreadySentText();
    // Deleted with its files when the function returns, so finish() has to come first. Files are
    // named after the client id, which therefore has to be unique within `letters`.
    const QTemporaryDir files;
    for (const Recipient &made : run.begin()) {
        const QString file = files.filePath(made.clientId.text());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
            qFatal("cannot write %s", qPrintable(file));
        // write() may leave bytes in QFile's buffer; closing flushes them, so the sink finds the
        // whole PDF when letterReady() names the file.
        out.close();
        run.sink().letterReady(made, file);
    }
    run.finish();
    return { run.entries(), run.unsendable(), alreadySent };
}

// Keeps the order of the recipients, so comparing the result checks the order as well as the ids.
QStringList idsOf(const QList<Recipient> &recipients)
{
    QStringList ids;
    for (const Recipient &recipient : recipients)
        ids.append(recipient.clientId.text());
    return ids;
}

// Starting the painter opens the first page, so newPage() is called only from the second on: three
// pages take two calls. Even 0 would give one blank page. The painter must end before `bytes` is
// returned, as the PDF is completed only then.
QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Pagina %1").arg(page));
    }
    painter.end();
    return bytes;
}

} // namespace

// The slots share only the work folder and the clock. QTest pairs numbers() with numbers_data() by
// name, running it once a row, so renaming one means renaming the other.
class TestFax : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numbers_data();
    void numbers();
    void gatewayMessagePerNumber();
    void queueJobsAsReceived();
    void settingsRoundTrip();

private:
    // Keeps the mail server's files and both journals until the test object goes. The journals
    // have different names, so what the gateway run sent does not count as sent for the queue run.
    QTemporaryDir m_work;
    FakeClock m_clock;
};

// A failure here keeps QTest from running the other slots, which would have nowhere to write.
void TestFax::initTestCase()
{
    QVERIFY(m_work.isValid());
}

// Each row is a raw Tele2 text, the region it is read in, and what must come out. Rows that are
// not valid expect both number forms empty, so a half-read number cannot slip through.
void TestFax::numbers_data()
{
    QTest::addColumn<QString>("tele2");
    QTest::addColumn<QString>("region");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("e164");
    QTest::addColumn<QString>("national");

    // The verdict travels through the table as an int; numbers() converts the actual one the same
    // way before comparing.
    const int valid = int(FaxNumber::Verdict::Valid);
    const int invalid = int(FaxNumber::Verdict::Invalid);
    const int missing = int(FaxNumber::Verdict::Missing);
    QTest::newRow("national") << "0832241179"
                              << "IT" << valid << "+390832241179"
                              << "0832241179";
    QTest::newRow("+39") << "+390832241179"
                         << "IT" << valid << "+390832241179"
                         << "0832241179";
    QTest::newRow("00 39") << "0039 0832 241179"
                           << "IT" << valid << "+390832241179"
                           << "0832241179";
    QTest::newRow("spaces and dots") << " 0832. 24 11.79 "
                                     << "IT" << valid << "+390832241179"
                                     << "0832241179";
    QTest::newRow("slash and dash") << "0832/24-11-79"
                                    << "IT" << valid << "+390832241179"
                                    << "0832241179";
    QTest::newRow("mobile") << "347 551 2803"
                            << "IT" << valid << "+393475512803"
                            << "3475512803";
    QTest::newRow("too short") << "0832 1"
                               << "IT" << invalid << ""
                               << "";
    QTest::newRow("too long") << "0832 2411790000000"
                              << "IT" << invalid << ""
                              << "";
    // A keypad would turn letters into digits: a wrong number, never dialled.
    QTest::newRow("letters") << "0832 FAXUFF"
                             << "IT" << invalid << ""
                             << "";
    QTest::newRow("words") << "vedi e-mail"
                           << "IT" << invalid << ""
                           << "";
    // Two numbers in one field are invalid: neither is picked, since nothing tells which one is
    // the fax.
    QTest::newRow("two numbers") << "0832 241179 - 0832 241178"
                                 << "IT" << invalid << ""
                                 << "";
    // Empty and blank are Missing, not Invalid. The runs below keep the same difference, as
    // noNumber for client 3 and invalidNumber for client 4.
    QTest::newRow("empty") << ""
                           << "IT" << missing << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "IT" << missing << ""
                           << "";
    // The trunk zero depends on the country. Swiss 044 668 18 00 loses it after the prefix,
    // +41446681800, while Italian 0832241179 keeps it, +390832241179. The national form has it in
    // both.
    QTest::newRow("Swiss, region CH") << "044 668 18 00"
                                      << "CH" << valid << "+41446681800"
                                      << "0446681800";
    // A written prefix wins over the region: read in IT, this is still a Swiss number, and its
    // national form follows Swiss rules.
    QTest::newRow("abroad with +") << "+41 44 668 18 00"
                                   << "IT" << valid << "+41446681800"
                                   << "0446681800";
}

void TestFax::numbers()
{
    QFETCH(QString, tele2);
    QFETCH(QString, region);
    QFETCH(int, verdict);
    QFETCH(QString, e164);
    QFETCH(QString, national);
    const FaxNumber number = FaxNumber::read(tele2, region);
    QCOMPARE(int(number.verdict()), verdict);
    QCOMPARE(number.e164(), e164);
    QCOMPARE(number.national(), national);
    // fill() is tried on valid numbers only. {cifre} is the E.164 form without its plus, hence
    // mid(1): 0832241179 gives "390832241179@gw +390832241179 0832241179".
    if (number.isValid())
        QCOMPARE(number.fill(QStringLiteral("{cifre}@gw {e164} {nazionale}")),
            QStringLiteral("%1@gw %2 %3").arg(e164.mid(1), e164, national));
}

// One message a number, to the address its pattern makes, the subject
// filled; the letters without a valid number left for paper with their
// state; nothing sent twice when the run is made again.
void TestFax::gatewayMessagePerNumber()
{
    TestCertificate certificate;
    QString error;
    // Whether the certificate and the server can be had depends on the machine, so their absence
    // skips the test and does not fail it.
    if (!prepareMailTests(m_work.path(), certificate, error))
        QSKIP(qPrintable(error));
    SmtpTestServer smtp;
    if (!startSmtpIn(smtp, m_work.path(), certificate, user, password))
        QSKIP("no SMTP server here");

    const FaxGatewayChannel::Setup texts { QStringLiteral("/prototipi/Fax sollecito.odt"),
        QStringLiteral("{cifre}@fax.esempio.it"),
        QStringLiteral("conto 4711 {nazionale} //RagioneSociale\\\\"), QStringLiteral("IT"),
        QStringLiteral("Officina Rossi"), QStringLiteral("ufficio@officina.it") };
    // A run consumes its setup, so each of the two runs gets a fresh one. Mailing texts and
    // journal path stay the same, which is what lets the second run recognise the first.
    const auto setup = [&] {
        DeliveryRun::Setup made;
        made.mailing = FaxGatewayChannel::mailing(texts);
        // Holds the texts, server and certificate by reference; they are locals of this test and
        // outlive both runs.
        made.makeChannel = [&]() -> std::unique_ptr<Channel> {
            return std::make_unique<FaxGatewayChannel>(texts,
                std::make_unique<SmtpTransport>(
                    MailServer { smtp.url(), user, password, certificate.certificate }),
                m_clock);
        };
        made.journalPath = m_work.filePath(QStringLiteral("gateway.sqlite"));
        return made;
    };
    const QByteArray pdf = "%PDF-1.4\nfax\n%%EOF\n";
    const Ran first = runFaxes(setup(), pdf);

    const QList<SmtpTestServer::Received> received = smtp.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).recipients, QStringList { QStringLiteral("390832241179@fax.esempio.it") });
    QCOMPARE(received.at(1).recipients, QStringList { QStringLiteral("390832303012@fax.esempio.it") });
    QVERIFY(received.at(0).message.contains("Subject: conto 4711 0832241179 Cliente 1\r\n"));
    QVERIFY(received.at(0).message.contains("To: 390832241179@fax.esempio.it\r\n"));
    QVERIFY(received.at(1).message.contains("Subject: conto 4711 0832303012 Cliente 2\r\n"));
    QVERIFY(received.at(0).message.contains("application/pdf"));

    // Letters without a message have entries as well. A sent entry carries the number in E.164
    // form, an invalid one the text as typed, so that someone can correct it.
    QCOMPARE(first.entries.size(), 4);
    QCOMPARE(first.entries.at(0).state, DeliveryState::sent);
    QCOMPARE(first.entries.at(0).address, QStringLiteral("+390832241179"));
    QCOMPARE(first.entries.at(1).state, DeliveryState::sent);
    QCOMPARE(first.entries.at(1).address, QStringLiteral("+390832303012"));
    QCOMPARE(first.entries.at(2).state, DeliveryState::noNumber);
    QCOMPARE(first.entries.at(3).state, DeliveryState::invalidNumber);
    QCOMPARE(first.entries.at(3).address, QStringLiteral("0832 1"));
    QCOMPARE(idsOf(first.unsendable), (QStringList { QStringLiteral("3"), QStringLiteral("4") }));

    // The server's count must stay at 2, and the entries still say sent, now marked as earlier.
    // The letters for paper are listed again, since they never went out.
    const Ran again = runFaxes(setup(), pdf);
    QCOMPARE(smtp.received().size(), 2);
    QVERIFY2(
        again.alreadySent.startsWith(QStringLiteral("2 lettere già inviate")), qPrintable(again.alreadySent));
    QCOMPARE(again.entries.at(0).state, DeliveryState::sent);
    QVERIFY(again.entries.at(0).earlier);
    QCOMPARE(idsOf(again.unsendable), (QStringList { QStringLiteral("3"), QStringLiteral("4") }));
}

// Each fax its own job, as the fax server receives it: titled with the
// client and number, the number in the queue's option, every page; a fax
// that fails is reported with the queue's words, and the run goes on.
void TestFax::queueJobsAsReceived()
{
    CupsServer cups;
    if (!cups.start(true))
        QSKIP(qPrintable(cups.problem()));
    QVERIFY2(cups.addFaxQueue(QStringLiteral("fax")), qPrintable(cups.problem()));
    // Client 2's number fails, so a single run shows a completed fax, a failed one, and the run
    // going on to clients 3 and 4.
    cups.failNumber(QStringLiteral("+390832303012"));
    // libcups takes its server from this variable. It is set before the printer is made, or the
    // jobs could go to the machine's own scheduler.
    qputenv("CUPS_SERVER", cups.address().toUtf8());

    CupsPrinter printer;
    FaxQueueChannel::Setup texts;
    texts.prototypePath = QStringLiteral("/prototipi/Fax sollecito.odt");
    texts.queue = QStringLiteral("fax");
    texts.pollEvery = std::chrono::milliseconds(200);
    texts.followFor = std::chrono::seconds(60);
    // Sleeps for real, unlike the run's wait in runFaxes(): the job advances in the scheduler's
    // processes, and polling without a pause would give it no time to finish.
    texts.wait = [](std::chrono::milliseconds wait) { QThread::msleep(quint64(wait.count())); };
    DeliveryRun::Setup setup;
    setup.mailing = FaxQueueChannel::mailing(texts);
    setup.makeChannel
        = [&]() -> std::unique_ptr<Channel> { return std::make_unique<FaxQueueChannel>(texts, printer); };
    setup.journalPath = m_work.filePath(QStringLiteral("queue.sqlite"));
    const Ran ran = runFaxes(std::move(setup), pdfOfPages(3));

    QCOMPARE(ran.entries.size(), 4);
    const DeliveryEntry &sent = ran.entries.at(0);
    QVERIFY2(sent.state == DeliveryState::sent, qPrintable(sent.state + QLatin1Char(' ') + sent.reply));
    // The reply carries the job number, the only link from an entry to what the backend recorded
    // for that fax.
    const QRegularExpressionMatch sentJob
        = QRegularExpression(QStringLiteral("^lavoro (\\d+) completato")).match(sent.reply);
    QVERIFY2(sentJob.hasMatch(), qPrintable(sent.reply));
    const std::optional<CupsServer::FaxJob> faxed = cups.faxJob(sentJob.captured(1).toInt());
    QVERIFY(faxed);
    QCOMPARE(faxed->title, QStringLiteral("1 Cliente 1 - +390832241179"));
    QVERIFY2(
        faxed->options.contains(QStringLiteral("phone=+390832241179")), qPrintable(faxed->options.join(' ')));
    QCOMPARE(faxed->pages, 3);

    const DeliveryEntry &failed = ran.entries.at(1);
    QCOMPARE(failed.state, DeliveryState::refused);
    const QRegularExpressionMatch failedJob
        = QRegularExpression(QStringLiteral("^lavoro (\\d+) interrotto")).match(failed.reply);
    QVERIFY2(failedJob.hasMatch(), qPrintable(failed.reply));
    // The failed fax reached the backend too, so the refusal comes from the dialling and not from
    // handing over the job.
    QVERIFY(cups.faxJob(failedJob.captured(1).toInt()));
    // The fax server's own words, as the queue passed them on.
    QVERIFY2(failed.reply.endsWith(QStringLiteral(": nessuna risposta dal +390832303012")),
        qPrintable(failed.reply));

    QCOMPARE(ran.entries.at(2).state, DeliveryState::noNumber);
    QCOMPARE(ran.entries.at(3).state, DeliveryState::invalidNumber);
    QCOMPARE(idsOf(ran.unsendable), (QStringList { QStringLiteral("3"), QStringLiteral("4") }));

    // A queue that stops on the failure keeps the fax: it may still go once
    // someone starts the queue, so it is in doubt, never failed.
    QVERIFY2(cups.addFaxQueue(QStringLiteral("fermafax"), true), qPrintable(cups.problem()));
    texts.queue = QStringLiteral("fermafax");
    // Used directly, with no DeliveryRun or journal around it, so the outcome of handOver() itself
    // can be checked. The letter is client 2's again, whose number still fails.
    FaxQueueChannel stopping(texts, printer);
    QString error;
    const Channel::Parcel parcel = stopping.prepare(letters.at(1), pdfOfPages(1), &error);
    const SendOutcome held = stopping.handOver(parcel);
    QCOMPARE(held.kind, SendOutcome::Kind::InDoubt);
    QVERIFY2(QRegularExpression(QStringLiteral("^lavoro \\d+ fermo")).match(held.reply).hasMatch(),
        qPrintable(held.reply));
}

// An empty store must load as default settings. In the second half a field that save() or load()
// forgets shows only if its value here differs from the default, so a new setting needs a distinct
// value here.
void TestFax::settingsRoundTrip()
{
    FakeSettingsStore store;
    QCOMPARE(FaxSettings::load(store), FaxSettings());
    FaxSettings settings;
    settings.region = QStringLiteral("CH");
    settings.gateway = QStringLiteral("{cifre}@fax.esempio.it");
    settings.subject = QStringLiteral("conto 4711");
    settings.server = QStringLiteral("smtps://fax.esempio.it");
    settings.user = QStringLiteral("studio");
    settings.queue = QStringLiteral("fax");
    settings.numberOption = QStringLiteral("fax-number");
    settings.save(store);
    QCOMPARE(FaxSettings::load(store), settings);
}

// pdfOfPages() draws text, and Qt's fonts need a QGuiApplication; the guiless main would not
// provide one.
QTEST_MAIN(TestFax)
#include "tst_fax.moc"
