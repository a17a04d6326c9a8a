/*
 * Puts receipts and bounces into mailboxes of a real IMAP server and checks what reading them does
 * to the journal of sent letters. In most tests a letter is journalled, messages are put into a
 * mailbox, check() reads what is new there, and ReceiptCheck::stateOf() or withDeliveries() works
 * out the delivery state from the journal. The IMAP server and the clock are shared by the whole
 * class, so each test uses mailboxes and a journal folder of its own. The last test runs the same
 * path through the command itself and reads its exit code, its output and its CSV report.
 */
#include "merge/delivery/DeliveryJournal.h"
#include "merge/delivery/DeliveryReport.h"
#include "merge/receipts/ReceiptCheck.h"
#include "platform/mail/ImapFolder.h"
#include "platform/mail/MailMessage.h"
#include "platform/mail/SmtpTransport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/mail/PecReceipts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");
// The From address of the letters, and the mailbox that bounces come back to.
const QString senderAddress = QStringLiteral("ufficio@pec.officina.test");
// Held without angle brackets, as the journal keeps it; code that writes a header by hand adds
// them.
const QString sentId = QStringLiteral("lettera.1@pec.officina.test");
const QString first = QStringLiteral("rossi@pec.cliente.test");
const QString second = QStringLiteral("amministrazione@pec.cliente.test");

// The entry a mailing would leave for a letter the server took. `client` serves as both letter key
// and client id, so two letters in one run need different values.
DeliveryEntry sentLetter(
    const QString &messageId, const QString &address, const QString &client = QStringLiteral("1"))
{
    DeliveryEntry entry;
    entry.letterKey = client;
    entry.clientId = client;
    entry.clientName = QStringLiteral("Cliente %1").arg(client);
    entry.address = address;
    entry.messageId = messageId;
    entry.state = DeliveryState::sent;
    entry.reply = QStringLiteral("250 2.0.0 Ok");
    // Fixed and just before the 10:00 of the test clock, so a result does not depend on the day
    // the test runs.
    entry.time = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
    return entry;
}

// A receipt for the letter `sentId`; callers then change single fields, so each bad case differs
// from a good receipt in one point. An acceptance has an empty recipient because it speaks for the
// whole letter.
PecReceipts::Receipt receiptOf(const QString &type, const QString &recipient)
{
    PecReceipts::Receipt receipt;
    receipt.type = type;
    receipt.messageId = sentId;
    receipt.recipient = recipient;
    return receipt;
}

// The files of a folder and what is in them.
QStringList filesIn(const QString &folder)
{
    // Sorted by name, so lists can be compared directly. A folder that does not exist gives an
    // empty list, the same as one in which nothing was kept.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestMailReceipts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void receiptsAreMatchedStrictly_data();
    void receiptsAreMatchedStrictly();
    void providerReceiptsReadOnce();
    void noDeliveryReceiptIn24Hours();
    void renumberedFolderReadAgain();
    void badInputChangesNothing();
    void silentServerEndsTheRead();
    void olderJournalGainsReceipts();
    void commandReportsTheLetters();

private:
    // A journal of its own in a new folder, with the letter `entry` sent.
    std::unique_ptr<DeliveryJournal> journalWith(
        const QList<DeliveryEntry> &entries, QString *path = nullptr);
    // Each call opens the mailbox anew with the same folder key, so what a second call skips can
    // come only from the journal.
    ReceiptCheck::Result check(const QString &mailbox, DeliveryJournal &journal, const QString &journalPath);

    // Declared before the server and so destroyed after it: the maildirs inside are no longer in
    // use when the folder goes.
    QTemporaryDir m_work;
    TestCertificate m_certificate;
    ImapTestServer m_imap;
    // Stands still unless a test sets it, so the 24-hour rule never depends on how long the tests
    // take.
    FakeClock m_clock;
    int m_journals = 0;
};

void TestMailReceipts::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    // Skipping here, or below when the IMAP server does not start, skips all the tests of the
    // class.
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
    if (!m_imap.start(m_work.filePath(QStringLiteral("imap")), user, password, error))
        QSKIP(qPrintable(error));
    m_clock.time = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0));
}

std::unique_ptr<DeliveryJournal> TestMailReceipts::journalWith(
    const QList<DeliveryEntry> &entries, QString *path)
{
    // Raised before use: journal-1, journal-2 and so on. A new folder also means a new folder of
    // kept receipts, since that one lies beside the journal.
    const QString folder = m_work.filePath(QStringLiteral("journal-%1").arg(++m_journals));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/Invii.sqlite");
    QString error;
    // QVERIFY cannot be used in a function that returns a value, so a journal that does not open
    // ends the program instead.
    auto journal = DeliveryJournal::open(file, &error);
    if (!journal)
        qFatal("%s", qPrintable(error));
    // Everything goes under the run "invio", the name the tests later pass to entries().
    for (const DeliveryEntry &entry : entries)
        journal->record(QStringLiteral("invio"), entry, &error);
    if (path)
        *path = file;
    return journal;
}

ReceiptCheck::Result TestMailReceipts::check(
    const QString &mailbox, DeliveryJournal &journal, const QString &journalPath)
{
    ImapFolder folder(MailServer { m_imap.url(mailbox), user, password, {} });
    folder.setWaitMs(10000);
    // The first field identifies the mailbox by its URL and user. It must be the same text on each
    // call for the same mailbox, or the reading position would not be found again.
    return ReceiptCheck::check(folder, journal,
        { m_imap.url(mailbox) + QLatin1Char(' ') + user, ReceiptCheck::keptFolderBeside(journalPath),
            &m_clock });
}

void TestMailReceipts::receiptsAreMatchedStrictly_data()
{
    // The two states belong to the letter's addresses in their order; the reason is that of the
    // second address.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("firstState");
    QTest::addColumn<QString>("secondState");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("unrecognised");

    // The state of an address about which no receipt has said anything yet; in the rows below it
    // means "unchanged".
    const QString sent = ReceiptState::sent;
    QTest::newRow("delivered") << PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first))
                               << ReceiptState::delivered << sent << QString() << 0;
    PecReceipts::Receipt folded = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    // Two forms of folding: the subject goes on after a tab, and the message id stands wholly on
    // the line after its header name. A reader that works line by line would find that header
    // empty.
    folded.extraHeaders
        = "Subject: CONSEGNA: una lettera\r\n\tdall'oggetto lungo\r\nX-Riferimento-Message-ID:\r\n <"
        + sentId.toUtf8() + ">\r\n";
    QTest::newRow("delivered, headers folded")
        << PecReceipts::receipt(folded) << ReceiptState::delivered << sent << QString() << 0;
    // About the second address, so the row also shows that the first stays as it was.
    PecReceipts::Receipt full = receiptOf(QStringLiteral("errore-consegna"), second);
    full.error = QStringLiteral("altro");
    full.reason = QStringLiteral("Casella piena");
    QTest::newRow("not delivered") << PecReceipts::receipt(full) << sent << ReceiptState::notDelivered
                                   << QStringLiteral("Casella piena") << 0;
    // No recipient is named, so both addresses move to accepted.
    PecReceipts::Receipt accepted = receiptOf(QStringLiteral("accettazione"), {});
    QTest::newRow("accepted, for both") << PecReceipts::receipt(accepted) << ReceiptState::accepted
                                        << ReceiptState::accepted << QString() << 0;
    PecReceipts::Receipt virus = receiptOf(QStringLiteral("rilevazione-virus"), first);
    QTest::newRow("virus") << PecReceipts::receipt(virus) << ReceiptState::virus << sent << QString() << 0;
    // The states stay at sent, yet the message is a genuine receipt: it is kept and not counted as
    // unrecognised.
    PecReceipts::Receipt warning = receiptOf(QStringLiteral("preavviso-errore-consegna"), first);
    QTest::newRow("warning is not final") << PecReceipts::receipt(warning) << sent << sent << QString() << 0;
    QTest::newRow("bounce") << PecReceipts::bounce(sentId, second, senderAddress) << sent
                            << ReceiptState::bounced
                            << QStringLiteral("550 5.1.1 <%1>: User unknown").arg(second) << 0;

    // From here to the unknown bounce each message looks like a receipt but fails one check, so it
    // changes no state and is counted once as unrecognised. This one arrives inside a transport
    // envelope, which shows that it was not sent by the provider as a receipt.
    PecReceipts::Receipt forged = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    forged.inEnvelope = true;
    QTest::newRow("forged in an envelope") << PecReceipts::receipt(forged) << sent << sent << QString() << 1;
    // The XML part cites another message than the receipt's own header; the two must agree.
    PecReceipts::Receipt wrongId = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    wrongId.xmlMessageId = QStringLiteral("altro@pec.officina.test");
    QTest::newRow("wrong msgid") << PecReceipts::receipt(wrongId) << sent << sent << QString() << 1;
    // The same for the type: the header says delivered, the XML says not delivered.
    PecReceipts::Receipt mismatch = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    mismatch.xmlType = QStringLiteral("errore-consegna");
    QTest::newRow("type mismatch") << PecReceipts::receipt(mismatch) << sent << sent << QString() << 1;
    // Well formed, but the journal has no letter with this id.
    PecReceipts::Receipt unknown = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    unknown.messageId = QStringLiteral("mai.inviato@pec.officina.test");
    QTest::newRow("unknown message") << PecReceipts::receipt(unknown) << sent << sent << QString() << 1;
    // The letter is known, but it was never sent to this address.
    PecReceipts::Receipt stranger
        = receiptOf(QStringLiteral("avvenuta-consegna"), QStringLiteral("altri@pec.test"));
    QTest::newRow("another recipient") << PecReceipts::receipt(stranger) << sent << sent << QString() << 1;
    QTest::newRow("bounce of an unknown message")
        << PecReceipts::bounce(QStringLiteral("mai@officina.test"), second, senderAddress) << sent << sent
        << QString() << 1;
    // Claims to be no receipt at all, so it is read but neither kept nor counted as unrecognised.
    QTest::newRow("ordinary mail") << QByteArray("From: a@b.test\r\nSubject: ciao\r\n\r\nciao\r\n") << sent
                                   << sent << QString() << 0;
}

void TestMailReceipts::receiptsAreMatchedStrictly()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, firstState);
    QFETCH(QString, secondState);
    QFETCH(QString, reason);
    QFETCH(int, unrecognised);
    const QString mailbox = QStringLiteral("Tabella%1").arg(m_journals);
    QVERIFY(m_imap.put(mailbox, message));
    QString path;
    // The journal holds several addresses in one text, joined by a comma and a space; stateOf()
    // gives them back one by one in that order.
    const DeliveryEntry letter = sentLetter(sentId, first + QStringLiteral(", ") + second);
    auto journal = journalWith({ letter }, &path);

    const ReceiptCheck::Result result = check(mailbox, *journal, path);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.read, 1);
    QCOMPARE(result.unrecognised, unrecognised);
    const ReceiptCheck::LetterDelivery delivery = ReceiptCheck::stateOf(letter, *journal, m_clock.now());
    QCOMPARE(delivery.addresses.size(), 2);
    QCOMPARE(delivery.addresses.at(0).state, firstState);
    QCOMPARE(delivery.addresses.at(1).state, secondState);
    QCOMPARE(delivery.addresses.at(1).reason, reason);
    // What counts is kept byte for byte, named and recorded by its SHA-256.
    const QString kept = ReceiptCheck::keptFolderBeside(path);
    // Derived from the expected states: a change on either address means the receipt counted. The
    // warning counts without changing a state, so it has to be named by its row.
    const bool counts = firstState != ReceiptState::sent || secondState != ReceiptState::sent
        || QTest::currentDataTag() == QByteArray("warning is not final");
    const QString sha
        = QString::fromLatin1(QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    QCOMPARE(filesIn(kept), counts ? QStringList { sha + QStringLiteral(".eml") } : QStringList());
    // The journal and the folder must agree: a receipt is in both or in neither.
    QCOMPARE(journal->hasReceipt(sha), counts);
    if (counts) {
        QFile file(QDir(kept).filePath(sha + QStringLiteral(".eml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), message);
    }
    // Reading must leave the user's mailbox untouched, so no message may have become seen or
    // deleted.
    QCOMPARE(m_imap.seenOrDeleted(mailbox), 0);
}

void TestMailReceipts::providerReceiptsReadOnce()
{
    // The letters go through the test provider, which writes the receipts
    // into the sender's mailbox as they are taken.
    SmtpTestServer::Options options;
    // The SMTP server writes its receipts straight into the maildir that the IMAP server shows as
    // INBOX; this closes the circle from sending to reading.
    options.providerMaildir = m_imap.maildir(QStringLiteral("INBOX"));
    // These two lists choose the outcome by address: a full box answers with a failed delivery, an
    // unknown user with a bounce.
    options.fullBoxes = { QStringLiteral("piena@pec.cliente.test") };
    options.unknownUsers = { QStringLiteral("nessuno@cliente.test") };
    SmtpTestServer smtp;
    if (!startSmtpIn(smtp, m_work.path(), m_certificate, user, password, options))
        QSKIP("no SMTP server");
    SmtpTransport transport(MailServer { smtp.url(), user, password, m_certificate.certificate });
    // Three letters with four addresses. The second letter has one address that works and one that
    // fails, to show which of the two decides.
    const QList<QStringList> recipients { { QStringLiteral("rossi@pec.cliente.test") },
        { QStringLiteral("bianchi@pec.cliente.test"), QStringLiteral("piena@pec.cliente.test") },
        { QStringLiteral("nessuno@cliente.test") } };
    QList<DeliveryEntry> entries;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        MailMessage::Content content;
        content.fromAddress = senderAddress;
        content.to = recipients.at(i);
        content.subject = QStringLiteral("Lettera %1").arg(i + 1);
        content.body = QStringLiteral("In allegato.");
        content.attachmentName = QStringLiteral("lettera.pdf");
        content.attachment = "%PDF-1.4\n%%EOF\n";
        content.date = m_clock.now();
        QString error;
        const MailMessage message = MailMessage::build(content, &error);
        QVERIFY2(message.isValid(), qPrintable(error));
        QVERIFY(transport.send(message.sender(), message.recipients(), message.bytes()).accepted());
        // Journalled with the id of the message just built, since that is the id the receipts
        // cite. A made-up one would leave them all unrecognised.
        entries.append(sentLetter(
            message.messageId(), recipients.at(i).join(QStringLiteral(", ")), QString::number(i + 1)));
    }
    QString path;
    auto journal = journalWith(entries, &path);

    const ReceiptCheck::Result result = check(QStringLiteral("INBOX"), *journal, path);
    QCOMPARE(result.error, QString());
    // Two acceptances, three delivery receipts, one bounce.
    QCOMPARE(result.read, 6);
    // Letter 1 brings an acceptance and a delivery, letter 2 an acceptance, a delivery and a
    // failure, letter 3 the bounce: 2 + 3 + 1 = 6.
    QCOMPARE(result.recognised, 6);
    QCOMPARE(result.unrecognised, 0);
    const QList<DeliveryEntry> read
        = ReceiptCheck::withDeliveries(journal->entries(QStringLiteral("invio")), *journal, m_clock.now());
    QCOMPARE(read.at(0).delivery, ReceiptState::delivered);
    QVERIFY(read.at(0).deliveredAt.isValid());
    QVERIFY(read.at(0).providerId.startsWith(QLatin1String("opec.")));
    // One address of this letter was reached, but the failed one decides for the whole letter, and
    // the reason names which it was.
    QCOMPARE(read.at(1).delivery, ReceiptState::notDelivered);
    QCOMPARE(read.at(1).deliveryReason, QStringLiteral("piena@pec.cliente.test: 5.2.2 - Casella piena"));
    QCOMPARE(read.at(2).delivery, ReceiptState::bounced);
    QVERIFY(DeliveryReport::csv(read).contains(",consegnata,"));
    // Letters are counted here, not addresses: 1 + 1 + 1 makes the three letters, though four
    // addresses were written to.
    QCOMPARE(ReceiptCheck::totals(read, result.unrecognised),
        QStringLiteral("Consegnate 1, mancata consegna 1, non recapitate 1, non accettate 0, virus 0, "
                       "da verificare (nessuna ricevuta) 0, accettate 0, inviate senza ricevute 0, "
                       "ricevute non riconosciute: 0"));

    // Nothing new: nothing is read again, and nothing changes.
    const ReceiptCheck::Result again = check(QStringLiteral("INBOX"), *journal, path);
    QCOMPARE(again.error, QString());
    QCOMPARE(again.read, 0);
    QCOMPARE(ReceiptCheck::withDeliveries(journal->entries(QStringLiteral("invio")), *journal, m_clock.now()),
        read);
    // One new receipt: that one only.
    QVERIFY(m_imap.put(
        QStringLiteral("INBOX"), PecReceipts::bounce(QStringLiteral("altro@x.test"), first, senderAddress)));
    const ReceiptCheck::Result third = check(QStringLiteral("INBOX"), *journal, path);
    // Not 7: the six messages read before are left alone. The new one cites an id the journal does
    // not know, so it is unrecognised.
    QCOMPARE(third.read, 1);
    QCOMPARE(third.unrecognised, 1);
    QCOMPARE(m_imap.seenOrDeleted(QStringLiteral("INBOX")), 0);
}

void TestMailReceipts::noDeliveryReceiptIn24Hours()
{
    const QString mailbox = QStringLiteral("Attesa");
    PecReceipts::Receipt accepted = receiptOf(QStringLiteral("accettazione"), {});
    // The zone is a fixed offset of 3600 seconds, so the limit is measured from 09:06:00+01:00
    // wherever the test runs.
    accepted.date = QDateTime(QDate(2026, 3, 4), QTime(9, 6, 0), QTimeZone(3600));
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(accepted)));
    QString path;
    const DeliveryEntry letter = sentLetter(sentId, first);
    auto journal = journalWith({ letter }, &path);
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    // 23 * 3600 + 3599 is 86,399 seconds, one short of a day, and the letter is still accepted. At
    // 86,400 it becomes noReceipt, so the limit itself belongs to the late side.
    QCOMPARE(ReceiptCheck::stateOf(letter, *journal, accepted.date.addSecs(23 * 3600 + 3599)).state,
        ReceiptState::accepted);
    QCOMPARE(ReceiptCheck::stateOf(letter, *journal, accepted.date.addSecs(24 * 3600)).state,
        ReceiptState::noReceipt);
    // A delivery receipt that comes later still settles it.
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first))));
    // One and not two: the acceptance was read by the first check. The late receipt wins over the
    // passed limit, even three days on.
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    QCOMPARE(
        ReceiptCheck::stateOf(letter, *journal, accepted.date.addDays(3)).state, ReceiptState::delivered);
}

void TestMailReceipts::renumberedFolderReadAgain()
{
    const QString mailbox = QStringLiteral("Rinumerata");
    // Built once and put in twice, so that the bytes, and with them the SHA-256, are the same the
    // second time.
    const QByteArray accepted = PecReceipts::receipt(receiptOf(QStringLiteral("accettazione"), {}));
    const QByteArray delivered = PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first));
    QVERIFY(m_imap.put(mailbox, accepted));
    QString path;
    const DeliveryEntry letter = sentLetter(sentId, first);
    auto journal = journalWith({ letter }, &path);
    // The check between the two puts leaves a stored position behind the first message, which the
    // renumbering below makes worthless.
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    QVERIFY(m_imap.put(mailbox, delivered));
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    const ReceiptCheck::LetterDelivery before = ReceiptCheck::stateOf(letter, *journal, m_clock.now());
    QCOMPARE(before.state, ReceiptState::delivered);

    // The folder made anew with the same messages (restored from a backup):
    // a new UIDVALIDITY, the messages read again, each known by its SHA-256.
    QVERIFY(QDir(m_imap.maildir(mailbox)).removeRecursively());
    // Put back in the opposite order, so the delivery now comes before the acceptance; neither the
    // UIDs nor the order of arrival may matter.
    QVERIFY(m_imap.put(mailbox, delivered));
    QVERIFY(m_imap.put(mailbox, accepted));
    const ReceiptCheck::Result again = check(mailbox, *journal, path);
    QCOMPARE(again.error, QString());
    QCOMPARE(again.read, 2);
    // Both are read, but neither is new nor strange: a receipt already in the journal counts on
    // neither side.
    QCOMPARE(again.recognised, 0);
    QCOMPARE(again.unrecognised, 0);
    QCOMPARE(ReceiptCheck::stateOf(letter, *journal, m_clock.now()).addresses, before.addresses);
}

void TestMailReceipts::badInputChangesNothing()
{
    const QString mailbox = QStringLiteral("Guasti");
    QString path;
    const DeliveryEntry letter = sentLetter(sentId, first);
    auto journal = journalWith({ letter }, &path);
    // One good receipt first, so there is a state, a kept file and a reading position that the bad
    // input could damage.
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(receiptOf(QStringLiteral("accettazione"), {}))));
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    const ReceiptCheck::LetterDelivery before = ReceiptCheck::stateOf(letter, *journal, m_clock.now());
    const QStringList keptBefore = filesIn(ReceiptCheck::keptFolderBeside(path));

    PecReceipts::Receipt huge = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    // 50 << 20 is 52,428,800, far more than a receipt needs; such a message has to be turned away
    // for its size.
    huge.padding = 50 << 20;
    PecReceipts::Receipt bomb = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    // Entities that grow tenfold at each step: a is 10 letters, b is 100, and c is 1,000. The
    // type, the id and the address are right, so the declared entities are what sets this apart
    // from a good receipt.
    bomb.xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE postacert [\n<!ENTITY a \"aaaaaaaaaa\">\n"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c "
               "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
               "<postacert tipo=\"avvenuta-consegna\" errore=\"nessuno\"><dati><msgid>&lt;"
        + sentId.toUtf8() + "&gt;</msgid><consegna>" + first.toUtf8()
        + "</consegna><identificativo>&c;</identificativo>" + "</dati></postacert>\n";
    PecReceipts::Receipt notXml = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    // Neither brackets nor quotes: the XML reader has to fail and the message with it, while the
    // check goes on to the next one.
    notXml.xml = "postacert tipo=avvenuta-consegna <dati";
    PecReceipts::Receipt control = receiptOf(QStringLiteral("avvenuta-consegna"), first);
    // The right id, followed by a control byte and the escape sequence that clears a terminal.
    // Text from a header may end up on a screen, so it must not be taken over.
    control.extraHeaders = "X-Riferimento-Message-ID: <" + sentId.toUtf8() + ">\x01\x1b[2J\r\n";
    for (const PecReceipts::Receipt &bad : { huge, bomb, notXml, control })
        QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(bad)));
    // A large message that claims no receipt is no concern of the check.
    QVERIFY(m_imap.put(
        mailbox, "From: a@b.test\r\nSubject: allegati\r\n\r\n" + QByteArray(40 << 20, 'x') + "\r\n"));

    const ReceiptCheck::Result result = check(mailbox, *journal, path);
    QCOMPARE(result.error, QString());
    // The four bad receipts and the large ordinary message; the acceptance was read before. The
    // large one is the difference between 5 read and 4 unrecognised.
    QCOMPARE(result.read, 5);
    QCOMPARE(result.recognised, 0);
    QCOMPARE(result.unrecognised, 4);
    QCOMPARE(ReceiptCheck::stateOf(letter, *journal, m_clock.now()).addresses, before.addresses);
    // Nothing may be written for a refused message, not even the file.
    QCOMPARE(filesIn(ReceiptCheck::keptFolderBeside(path)), keptBefore);

    // A folder that is not there is said, and changes nothing either.
    const ReceiptCheck::Result missing = check(QStringLiteral("Inesistente"), *journal, path);
    // The missing folder comes back as an error text in the result, with a fixed beginning the
    // user can understand.
    QVERIFY(missing.error.startsWith(QLatin1String("Cartella ricevute non trovata")));
    QCOMPARE(ReceiptCheck::stateOf(letter, *journal, m_clock.now()).addresses, before.addresses);
}

void TestMailReceipts::silentServerEndsTheRead()
{
    const QString mailbox = QStringLiteral("Muto");
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first))));
    // Opened here and not through check(), because the server has to fall silent between opening
    // the folder and reading it, and the wait has to be short.
    ImapFolder folder(MailServer { m_imap.url(mailbox), user, password, {} });
    folder.setWaitMs(1000);
    quint32 validity = 0;
    QString error;
    QVERIFY2(folder.open(&validity, &error), qPrintable(error));
    // Only now: frozen any earlier, open() would fail and the read would not be tested.
    m_imap.freezeSessions(true);
    QElapsedTimer waited;
    waited.start();
    int taken = 0;
    // Position 0 asks for every message, so the one put above would be taken if the server
    // answered.
    const bool read = folder.readAfter(
        0, ReceiptCheck::largestReceipt, [&taken](const auto &) { ++taken; }, &error);
    // Before any check: a failing QVERIFY leaves the function, and the shared server would stay
    // frozen for the tests that follow.
    m_imap.freezeSessions(false);
    QVERIFY(!read);
    QCOMPARE(taken, 0);
    QVERIFY2(
        error.startsWith(QLatin1String("Il server della cartella ricevute non risponde")), qPrintable(error));
    // Ten times the wait that was set: generous for a slow machine, yet it proves that the read
    // ended by itself.
    QVERIFY(waited.elapsed() < 10000);
}

void TestMailReceipts::olderJournalGainsReceipts()
{
    // A journal as the program wrote it before receipts were read.
    const QString folder = m_work.filePath(QStringLiteral("older"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Invii.sqlite");
    {
        // A named connection of its own. The block matters: `db` and `query` must be gone before
        // removeDatabase(), which otherwise finds the connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The letters table alone, with no place for receipts; opening the journal has to add what
        // is lacking and keep the row.
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE letters (run TEXT NOT NULL, letter TEXT NOT NULL, client TEXT NOT NULL, name TEXT "
            "NOT NULL, "
            "address TEXT NOT NULL, message_id TEXT NOT NULL, state TEXT NOT NULL, reply TEXT NOT NULL, "
            "time TEXT NOT NULL, sent_copy TEXT NOT NULL, PRIMARY KEY (run, letter))")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO letters VALUES ('invio', '1', '1', 'Cliente 1', '%1', '%2', "
                           "'inviato', '250 Ok', '2026-03-04T09:05:07.000', '')")
                .arg(first, sentId)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    QString error;
    auto journal = DeliveryJournal::open(path, &error);
    QVERIFY2(journal, qPrintable(error));
    // The old letter is still there after opening; the check below then shows that a receipt can
    // be recorded for it.
    QCOMPARE(journal->entries(QStringLiteral("invio")).size(), 1);
    const QString mailbox = QStringLiteral("Vecchio");
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first))));
    QCOMPARE(check(mailbox, *journal, path).recognised, 1);
    QCOMPARE(ReceiptCheck::stateOf(journal->entries(QStringLiteral("invio")).first(), *journal, m_clock.now())
                 .state,
        ReceiptState::delivered);
}

void TestMailReceipts::commandReportsTheLetters()
{
    // A copy of the command in a folder of its own: the journal beside it is this test's.
    const QString folder = m_work.filePath(QStringLiteral("command"));
    QDir().mkpath(folder);
    const QString command = folder + QStringLiteral("/plicora-merge");
    // PLICORA_PROGRAM_DIR has to be a string literal set by the build, since it is joined with the
    // file name at compile time.
    QVERIFY(QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), command));
    QVERIFY(QFile::setPermissions(command, QFile::permissions(command) | QFileDevice::ExeOwner));
    const QString otherId = QStringLiteral("lettera.2@pec.officina.test");
    {
        // The journal lives in this block alone, so it is closed before the command opens the same
        // file.
        QString error;
        auto journal = DeliveryJournal::open(folder + QStringLiteral("/Invii.sqlite"), &error);
        QVERIFY2(journal, qPrintable(error));
        DeliveryEntry delivered = sentLetter(sentId, first, QStringLiteral("1"));
        DeliveryEntry full = sentLetter(otherId, second, QStringLiteral("2"));
        // Lately: the command looks at the last 30 days without a mailing.
        delivered.time = full.time = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(journal->record(QStringLiteral("invio"), delivered, &error));
        QVERIFY(journal->record(QStringLiteral("invio"), full, &error));
    }
    const QString mailbox = QStringLiteral("Comando");
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(receiptOf(QStringLiteral("avvenuta-consegna"), first))));
    PecReceipts::Receipt boxFull = receiptOf(QStringLiteral("errore-consegna"), second);
    boxFull.messageId = otherId;
    // Both the error output and the last column of the report have to repeat this reason.
    boxFull.reason = QStringLiteral("Casella piena");
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(boxFull)));
    // Claims delivery for the very letter whose box was full. If it were believed, the second
    // letter could show as delivered.
    PecReceipts::Receipt forged = receiptOf(QStringLiteral("avvenuta-consegna"), second);
    forged.messageId = otherId;
    forged.inEnvelope = true;
    QVERIFY(m_imap.put(mailbox, PecReceipts::receipt(forged)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, not as an argument, since arguments can be seen in the list
    // of processes.
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
    QProcess process;
    process.setProcessEnvironment(environment);
    // With empty input a question from the command would get an end of file instead of waiting for
    // an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    const QString report = folder + QStringLiteral("/ricevute.csv");
    process.start(command,
        { QStringLiteral("--check-receipts"), QStringLiteral("--receipts-folder"), m_imap.url(mailbox),
            QStringLiteral("--smtp-user"), user, QStringLiteral("--report"), report });
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // One letter was not delivered: the command says so, and which.
    QCOMPARE(process.exitCode(), 1);
    // Compared whole, final newline included: standard output carries the totals and nothing else,
    // so the details must go to standard error.
    QCOMPARE(out,
        QStringLiteral("Consegnate 1, mancata consegna 1, non recapitate 0, non accettate 0, virus 0, "
                       "da verificare (nessuna ricevuta) 0, accettate 0, inviate senza ricevute 0, "
                       "ricevute non riconosciute: 1\n"));
    const QStringList said = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the forged receipt and one for the undelivered letter; the delivered letter is
    // not mentioned.
    QCOMPARE(said.size(), 2);
    // Beginning and end are compared apart, because the UID between them is the server's to
    // choose.
    QVERIFY2(said.at(0).startsWith(QLatin1String("  ricevuta non riconosciuta, UID "))
            && said.at(0).endsWith(QLatin1String(": ricevuta dentro una busta di trasporto (X-Trasporto)")),
        qPrintable(err));
    QCOMPARE(said.at(1), QStringLiteral("  2 Cliente 2 <%1>: mancata consegna (Casella piena)").arg(second));
    QFile csv(report);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Split at the line feed only, so each line keeps its carriage return; the "\r" in the checks
    // below proves the CRLF endings.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QVERIFY(lines.at(0).endsWith(",consegna,data consegna,identificativo gestore,motivo\r"));
    // Date and provider id come from the receipt, not from the time the command ran. The empty
    // last field is the reason, which a delivered letter lacks.
    QVERIFY2(lines.at(1).contains(",consegnata,2026-03-04T09:06:00+01:00,opec.1@pec.provider.test,\r"),
        lines.at(1).constData());
    QVERIFY2(lines.at(2).endsWith(",mancata consegna,,opec.1@pec.provider.test,Casella piena\r"),
        lines.at(2).constData());
    // The delivery and the failure; the forged receipt is reported but not kept.
    QCOMPARE(QDir(folder + QStringLiteral("/Ricevute")).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(TestMailReceipts)
#include "tst_mail_receipts.moc"
