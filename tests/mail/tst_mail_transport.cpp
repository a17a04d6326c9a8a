/*
 * Hands messages to a real SMTP server started for each case, and checks that the password and the
 * token do not reach child processes. In the transport tests the options script how the server
 * behaves, startSmtp() starts it, serverFor() turns it into the settings the transport connects
 * with, and the outcome of send() is compared with what received() says arrived. The temporary
 * directory and the certificate are shared, so initTestCase() has to prepare them before anything
 * else runs. The two environment tests need no server.
 */
#include "platform/mail/EnvironmentSecrets.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/mail/MailTestServers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString user = QStringLiteral("ufficio");
// Also given to the batch run, whose reader's environment is searched for this text, so it must
// not be a word found there by chance.
const QString password = QStringLiteral("s3greta-di-prova");
const QString from = QStringLiteral("ufficio@officina.it");

// About `lines` lines of a hundred bytes.
QByteArray message(int lines = 1)
{
    // These headers and the empty line take 45 bytes: message(10) is 1045 bytes and message(300)
    // is 30045, on either side of the 20000 used by the size test.
    QByteArray text = "From: ufficio@officina.it\r\nSubject: prova\r\n\r\n";
    for (int i = 0; i < lines; ++i)
        text += QByteArray(98, 'x') + "\r\n";
    return text;
}

using Kind = SendOutcome::Kind;

} // namespace

Q_DECLARE_METATYPE(SmtpTestServer::Options)

class TestMailTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs this with handoverOutcomes() by the `_data` suffix alone, and runs that
    // function once for each row.
    void handoverOutcomes_data();
    void handoverOutcomes();
    void inDoubtIsFollowedByAFreshConnection();
    void sizeIsWhatTheServerAnnounced();
    void secretsLeaveTheEnvironment();
    void childrenOfTheBatchHaveNoPassword();

private:
    bool startSmtp(SmtpTestServer &server, SmtpTestServer::Options options = {});
    MailServer serverFor(const SmtpTestServer &smtp) const;

    QTemporaryDir m_work;
    TestCertificate m_certificate;
};

void TestMailTransport::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    // A skip here skips the whole class, the environment tests included, and gives the message as
    // the reason.
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
}

// The login and the certificate are the ones serverFor() gives the transport, so the two functions
// must change together.
bool TestMailTransport::startSmtp(SmtpTestServer &server, SmtpTestServer::Options options)
{
    return startSmtpIn(server, m_work.path(), m_certificate, user, password, options);
}

MailServer TestMailTransport::serverFor(const SmtpTestServer &smtp) const
{
    return { smtp.url(), user, password, m_certificate.certificate };
}

// What one handover gives against the real server, and what the server
// then holds: taken once, or not at all.
void TestMailTransport::handoverOutcomes_data()
{
    QTest::addColumn<SmtpTestServer::Options>("options");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reply"); // contained in the outcome's reply
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("received"); // the recipients of the one message the server holds

    const QString a = QStringLiteral("a@example.it");
    const QString b = QStringLiteral("b@example.it");
    const QString closing = QStringLiteral("421 4.3.2 Servizio in chiusura, riprovare");
    SmtpTestServer::Options plain;
    QTest::newRow("accepted") << plain << QStringList { a } << int(Kind::Accepted) << 250
                              << QStringLiteral("250 2.0.0 Ok") << QStringList() << QStringList { a };

    // The server has the whole message but closes without a reply, so the sender cannot tell
    // whether it was taken: code 0 and InDoubt, although the server does hold it.
    SmtpTestServer::Options hangUp;
    hangUp.hangUpAfterData = 1;
    QTest::newRow("hang-up after the data")
        << hangUp << QStringList { a } << int(Kind::InDoubt) << 0 << QStringLiteral("nessuna risposta")
        << QStringList() << QStringList { a };

    // The connection breaks before the data is sent, so nothing can have been taken: Dropped, not
    // InDoubt.
    SmtpTestServer::Options dropAtRcpt;
    dropAtRcpt.replies.insert(a, { QStringLiteral("DROP") });
    QTest::newRow("drop at RCPT") << dropAtRcpt << QStringList { a } << int(Kind::Dropped) << 0
                                  << QStringLiteral("connessione interrotta") << QStringList()
                                  << QStringList();

    // One accepted recipient is enough for Accepted; only the refused list tells the caller about
    // b.
    SmtpTestServer::Options oneRefused;
    oneRefused.replies.insert(b, { QStringLiteral("550 5.1.1 Casella inesistente") });
    QTest::newRow("one of two refused")
        << oneRefused << QStringList { a, b } << int(Kind::Accepted) << 250 << QStringLiteral("250 2.0.0 Ok")
        << QStringList { b } << QStringList { a };

    SmtpTestServer::Options bothRefused;
    bothRefused.replies.insert(a, { QStringLiteral("550 5.1.1 Casella inesistente") });
    bothRefused.replies.insert(b, { QStringLiteral("553 5.1.3 Indirizzo non accettato") });
    QTest::newRow("both refused") << bothRefused << QStringList { a, b } << int(Kind::Refused) << 550
                                  << QStringLiteral("550 5.1.1 Casella inesistente") << QStringList { a, b }
                                  << QStringList();

    // The copy keeps a's 550 and gives b a 452. The temporary reply decides the outcome, although
    // the permanent one comes first.
    SmtpTestServer::Options laterMaybe = bothRefused;
    laterMaybe.replies.insert(b, { QStringLiteral("452 4.2.2 Casella piena") });
    QTest::newRow("one refused, one for now")
        << laterMaybe << QStringList { a, b } << int(Kind::Temporary) << 452
        << QStringLiteral("452 4.2.2 Casella piena") << QStringList { a, b } << QStringList();

    // Here and at MAIL no recipient has been named yet, so the refused list stays empty.
    SmtpTestServer::Options greeting;
    greeting.greeting = closing;
    QTest::newRow("421 greeting") << greeting << QStringList { a } << int(Kind::Temporary) << 421 << closing
                                  << QStringList() << QStringList();

    SmtpTestServer::Options mailFrom;
    mailFrom.mailReply = closing;
    QTest::newRow("421 at MAIL") << mailFrom << QStringList { a } << int(Kind::Temporary) << 421 << closing
                                 << QStringList() << QStringList();

    // The same 421 now answers for one recipient, so a is listed as refused.
    SmtpTestServer::Options rcpt;
    rcpt.replies.insert(a, { closing });
    QTest::newRow("421 at RCPT") << rcpt << QStringList { a } << int(Kind::Temporary) << 421 << closing
                                 << QStringList { a } << QStringList();

    // A reply after the data is about the whole message: 421 gives Temporary, 554 below gives
    // Refused, and in both cases no recipient is listed and nothing is held.
    SmtpTestServer::Options afterData;
    afterData.dataReply = closing;
    QTest::newRow("421 after the data") << afterData << QStringList { a } << int(Kind::Temporary) << 421
                                        << closing << QStringList() << QStringList();

    SmtpTestServer::Options refusedData;
    refusedData.dataReply = QStringLiteral("554 5.7.1 Messaggio rifiutato");
    QTest::newRow("554 after the data") << refusedData << QStringList { a } << int(Kind::Refused) << 554
                                        << refusedData.dataReply << QStringList() << QStringList();

    // The server sees the ASCII form; the caller's form names a refusal.
    QTest::newRow("international and quoted")
        << plain << QStringList { QStringLiteral("utente@caffè.it"), QStringLiteral("\"a b\"@example.it") }
        << int(Kind::Accepted) << 250 << QStringLiteral("250") << QStringList()
        << QStringList { QStringLiteral("utente@xn--caff-8oa.it"), QStringLiteral("\"a b\"@example.it") };
}

void TestMailTransport::handoverOutcomes()
{
    QFETCH(SmtpTestServer::Options, options);
    QFETCH(QStringList, recipients);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, reply);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, received);

    SmtpTestServer smtp;
    QVERIFY(startSmtp(smtp, options));
    SmtpTransport transport(serverFor(smtp));
    const SendOutcome outcome = transport.send(from, recipients, message());
    QVERIFY2(int(outcome.kind) == kind, qPrintable(outcome.reply));
    QCOMPARE(outcome.code, code);
    QVERIFY2(outcome.reply.contains(reply), qPrintable(outcome.reply));
    QStringList refusedAddresses;
    for (const SendOutcome::Refusal &refusal : outcome.refusedRecipients) {
        refusedAddresses.append(refusal.address);
        QVERIFY2(refusal.reply.startsWith(QLatin1Char('4')) || refusal.reply.startsWith(QLatin1Char('5')),
            qPrintable(refusal.reply));
    }
    QCOMPARE(refusedAddresses, refused);
    // Only the first refusal is matched with its scripted reply. Without the guard, first() would
    // be called on an empty list in rows with no refusal.
    if (!refused.isEmpty())
        QVERIFY(
            outcome.refusedRecipients.first().reply.contains(options.replies.value(refused.first()).first()));

    const QList<SmtpTestServer::Received> arrived = smtp.received();
    // A message handed over twice would show up here as a count of 2.
    QCOMPARE(arrived.size(), received.isEmpty() ? 0 : 1);
    if (!received.isEmpty()) {
        QCOMPARE(arrived.first().recipients, received);
        QVERIFY(arrived.first().message.endsWith(QByteArray(98, 'x') + "\r\n"));
    }
}

// After a handover in doubt the next message goes on a new connection.
void TestMailTransport::inDoubtIsFollowedByAFreshConnection()
{
    SmtpTestServer smtp;
    SmtpTestServer::Options options;
    options.hangUpAfterData = 1;
    QVERIFY(startSmtp(smtp, options));
    SmtpTransport transport(serverFor(smtp));
    // The option is 1, so this handover meets the hang-up and the next one does not.
    QCOMPARE(
        int(transport.send(from, { QStringLiteral("a@example.it") }, message()).kind), int(Kind::InDoubt));
    const SendOutcome next = transport.send(from, { QStringLiteral("b@example.it") }, message());
    QVERIFY2(next.accepted(), qPrintable(next.reply));
    // The server holds the message in doubt as well as the next one, each of them once.
    QCOMPARE(smtp.received().size(), 2);
}

// SIZE as announced after STARTTLS, what the transport tells of it, and
// the server holding to it.
void TestMailTransport::sizeIsWhatTheServerAnnounced()
{
    SmtpTestServer limited;
    SmtpTestServer::Options options;
    options.sizeLimit = 20000;
    QVERIFY(startSmtp(limited, options));
    SmtpTransport transport(serverFor(limited));
    // Before any connection the limit is 0, the same value a server that announces no limit gives
    // at the end of this test.
    QCOMPARE(transport.sizeLimit(), 0);
    // Learns the limit without leaving a message behind: the server holds just the small one at
    // the end.
    QVERIFY(transport.check().accepted());
    QCOMPARE(transport.sizeLimit(), 20000);
    const SendOutcome small = transport.send(from, { QStringLiteral("a@example.it") }, message(10));
    QVERIFY2(small.accepted(), qPrintable(small.reply));
    QCOMPARE(transport.sizeLimit(), 20000);
    // 30045 bytes against a limit of 20000, so a permanent refusal is expected.
    const SendOutcome tooBig = transport.send(from, { QStringLiteral("a@example.it") }, message(300));
    QCOMPARE(int(tooBig.kind), int(Kind::Refused));
    QCOMPARE(tooBig.code, 552);
    QCOMPARE(limited.received().size(), 1);

    SmtpTestServer unlimited;
    QVERIFY(startSmtp(unlimited));
    SmtpTransport other(serverFor(unlimited));
    QVERIFY(other.check().accepted());
    QCOMPARE(other.sizeLimit(), 0);
}

void TestMailTransport::secretsLeaveTheEnvironment()
{
    qputenv("PLICORA_SMTP_PASSWORD", "segreto-smtp");
    qputenv("PLICORA_OAUTH_REFRESH_TOKEN", "segreto-token");
    const EnvironmentSecrets secrets = EnvironmentSecrets::takeFromEnvironment();
    QCOMPARE(secrets.smtpPassword(), std::optional<QString>(QStringLiteral("segreto-smtp")));
    QCOMPARE(secrets.oauthRefreshToken(), std::optional<QString>(QStringLiteral("segreto-token")));
    QVERIFY(!qEnvironmentVariableIsSet("PLICORA_SMTP_PASSWORD"));
    QVERIFY(!qEnvironmentVariableIsSet("PLICORA_OAUTH_REFRESH_TOKEN"));

    // No environment is set on this process, so it inherits the test's own and prints it.
    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    QVERIFY(child.waitForFinished(10000));
    const QByteArray environment = child.readAllStandardOutput();
    // Shows that the listing has content; with empty output the two checks below would pass for
    // nothing.
    QVERIFY(environment.contains("HOME="));
    QVERIFY(!environment.contains("PLICORA_SMTP_PASSWORD"));
    // Both values begin with this word, so one search finds either, under whatever variable name.
    QVERIFY(!environment.contains("segreto"));

    // Set but empty counts as not given.
    qputenv("PLICORA_SMTP_PASSWORD", "");
    QCOMPARE(EnvironmentSecrets::takeFromEnvironment().smtpPassword(), std::nullopt);
    QVERIFY(!qEnvironmentVariableIsSet("PLICORA_SMTP_PASSWORD"));
}

// plicora-merge given the password in its environment: the archive
// reader it starts (here through a wrapper that writes down what it
// inherited) does not see it.
void TestMailTransport::childrenOfTheBatchHaveNoPassword()
{
    const QString dump = m_work.filePath(QStringLiteral("reader-environment"));
    const QString reader = m_work.filePath(QStringLiteral("reader"));
    QFile script(reader);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // After the dump, exec puts the real reader in the wrapper's place with the same arguments, so
    // the batch still gets its data. PLICORA_PROGRAM_DIR has to be a string literal, as it is
    // joined to the text around it at compile time.
    script.write("#!/bin/sh\nenv > '" + dump.toUtf8()
        + "'\nexec '" PLICORA_PROGRAM_DIR "/plicora-jet-snapshot' \"$@\"\n");
    // Writes out the buffer; besides, Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

    // Starts from a full copy because setProcessEnvironment() replaces the inherited environment
    // instead of adding to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLICORA_JET_SNAPSHOT"), reader);
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_work.filePath(QStringLiteral("cache")));
    QProcess batch;
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { QStringLiteral("--archive"), QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"),
            QStringLiteral("--client"), QStringLiteral("1"), QStringLiteral("--list-equipment") });
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    QFile inherited(dump);
    QVERIFY2(inherited.open(QIODevice::ReadOnly), "the archive reader was not started");
    const QByteArray seen = inherited.readAll();
    // A variable set next to the password did get through, so the password is not missing merely
    // because nothing was passed on.
    QVERIFY(seen.contains("PLICORA_JET_SNAPSHOT="));
    QVERIFY(!seen.contains("PLICORA_SMTP_PASSWORD"));
    QVERIFY(!seen.contains(password.toUtf8()));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestMailTransport)
#include "tst_mail_transport.moc"
