// plicora-merge --send-fax with the real LibreOffice, the demo archive and
// the example fax: through the tests' SMTP server as the gateway, and
// through a fax queue of CUPS' own scheduler whose backend records each
// job; the letters without a number printed on a paper queue.
#include "tests/support/TestFiles.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/print/CupsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestFaxBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void gatewayOnceAndPrintsTheRest();
    void queueFollowsEachJob();

private:
    // A copy of the command in a folder of its own (a journal of its own),
    // run for the demo clients 1 and 44, which have a fax number, and 2,
    // which has none.
    Result run(const QString &name, const QStringList &more);

    QTemporaryDir m_work;
    TestCertificate m_certificate;
    SmtpTestServer m_smtp;
    CupsServer m_cups;
};

void TestFaxBatch::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
    SmtpTestServer::Options options;
    options.certificate = m_certificate;
    options.user = user;
    options.password = password;
    QVERIFY2(m_smtp.start(m_work.filePath(QStringLiteral("smtp")), options, error), qPrintable(error));
    if (!m_cups.start(true))
        QSKIP(qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addQueue(QStringLiteral("carta")), qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addFaxQueue(QStringLiteral("fax")), qPrintable(m_cups.problem()));
}

Result TestFaxBatch::run(const QString &name, const QStringList &more)
{
    const QString folder = m_work.filePath(name);
    QDir().mkpath(folder);
    const QString command = QDir(folder).filePath(QStringLiteral("plicora-merge"));
    if (!QFile::exists(command)) {
        QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), command);
        QFile::setPermissions(command, QFile::permissions(command) | QFileDevice::ExeOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("PLICORA_JET_SNAPSHOT"), QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
    environment.insert(QStringLiteral("CUPS_SERVER"), m_cups.address());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(command,
        QStringList { "--archive", QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"), "--prototype",
            QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Fax di esempio.odt"), "--jobs", "1", "--client",
            "1", "--client", "2", "--client", "44", "--send-fax" }
            + more);
    if (!process.waitForFinished(300000))
        process.kill();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// A message a number to the gateway, the client without a number on
// paper; run again, nothing goes twice.
void TestFaxBatch::gatewayOnceAndPrintsTheRest()
{
    const QStringList gateway { "--fax-gateway", "{cifre}@fax.esempio.it", "--fax-subject", "conto 4711",
        "--smtp", m_smtp.url(), "--smtp-user", user, "--smtp-ca", m_certificate.certificate, "--from",
        "ufficio@officina.it", "--print", "carta" };
    const Result first = run(QStringLiteral("gateway"), gateway);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(
        first.out.contains(QStringLiteral(
            "Inviati 2, non inviati 0, rifiutati 0, da verificare 0, senza numero 1, numero non valido 0")),
        qPrintable(first.out));
    QVERIFY2(
        first.err.contains(QStringLiteral("2 Caffè Sùbito S.r.l.: senza numero")), qPrintable(first.err));

    QStringList recipients;
    for (const SmtpTestServer::Received &message : m_smtp.received()) {
        recipients += message.recipients;
        QVERIFY(message.message.contains("Subject: conto 4711\r\n"));
        QVERIFY(message.message.contains("application/pdf"));
    }
    recipients.sort();
    QCOMPARE(recipients,
        (QStringList {
            QStringLiteral("390832241179@fax.esempio.it"), QStringLiteral("390832390012@fax.esempio.it") }));
    // The one letter without a number, as one print job.
    QVERIFY(m_cups.waitForPrinted(QStringLiteral("carta"), 60000));
    QCOMPARE(CupsServer::pageCount(m_cups.documentFile(1)), 1);

    const Result again = run(QStringLiteral("gateway"), gateway);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(
        again.out.contains(QStringLiteral("2 lettere già inviate in questo invio")), qPrintable(again.out));
    QCOMPARE(m_smtp.received().size(), 2);
}

// Each fax a job of its own, as the fax server got it; one that fails is
// said with the queue's words and the exit code.
void TestFaxBatch::queueFollowsEachJob()
{
    // A queue that does not exist is said before any letter is made.
    const Result unknown = run(QStringLiteral("queue"), { "--fax-queue", "nessuna" });
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("Invio non avviato: La stampante \"nessuna\" non esiste")),
        qPrintable(unknown.err));
    QVERIFY(!unknown.err.contains(QStringLiteral("Rossi")));

    m_cups.failNumber(QStringLiteral("+390832390012"));
    const QString report = m_work.filePath(QStringLiteral("coda.csv"));
    const Result result = run(QStringLiteral("queue"),
        { "--fax-queue", "fax", "--report", report, "--out", m_work.filePath(QStringLiteral("carta.pdf")) });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.out.contains(QStringLiteral("Inviati 1, non inviati 0, rifiutati 1, da verificare 0, "
                                                "senza numero 1")),
        qPrintable(result.out));
    const QRegularExpressionMatch failed = QRegularExpression(
        QStringLiteral("44 Costruzioni Edili Cavallo & Partners <\\+390832390012>: rifiutato "
                       "\\(lavoro (\\d+) interrotto: nessuna risposta dal \\+390832390012\\)"))
                                               .match(result.err);
    QVERIFY2(failed.hasMatch(), qPrintable(result.err));

    const QString reportText = QString::fromUtf8(TestFiles::contentOf(report));
    const QRegularExpressionMatch sent
        = QRegularExpression(QStringLiteral("lavoro (\\d+) completato")).match(reportText);
    QVERIFY2(sent.hasMatch(), qPrintable(reportText));
    const std::optional<CupsServer::FaxJob> faxed = m_cups.faxJob(sent.captured(1).toInt());
    QVERIFY(faxed);
    QCOMPARE(faxed->title, QStringLiteral("1 Rossi & Figli S.n.c. - +390832241179"));
    QVERIFY2(
        faxed->options.contains(QStringLiteral("phone=+390832241179")), qPrintable(faxed->options.join(' ')));
    QCOMPARE(faxed->pages, 1);
}

QTEST_GUILESS_MAIN(TestFaxBatch)
#include "tst_fax_batch.moc"
