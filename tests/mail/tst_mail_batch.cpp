/*
 * Runs the plicora-merge program as a child process against local SMTP, OAuth, IMAP and CUPS
 * servers and checks its exit code, its two output streams and what the servers took in.
 * initTestCase makes one copy of the program and starts one SMTP server for the whole class.
 * runCommand builds the environment and the arguments of a run, and run calls it with the shared
 * copy and the shared client list. Tests that go through run share one journal, so what an earlier
 * test mailed counts for the later ones. Tests that need an empty journal ask freshCommand for
 * another copy. The shared server keeps its messages from test to test, so later tests compare its
 * count with the one they noted at their start.
 */
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/print/CupsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One login for the servers of all tests: the SMTP and IMAP servers are started with it and
// runCommand hands it to the program, so the two sides agree unless a test passes another secret.
const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");

// What a finished run leaves to check. The streams are kept apart because the tests expect the
// totals on standard output and the reasons for a failure on standard error.
struct Result
{
    // Minus one is also what runCommand reports for a process that crashed. The tests expect 0, 1
    // or 2, so a crash can't pass for an expected failure.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// plicora-merge --send-mail with the real LibreOffice, the demo archive and
// the example letter, against a real SMTP server.
class TestMailBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase first and then the slots in the order declared here.
    // sendsOnceAndPrintsTheRest must stay ahead of the others that use run: it expects exactly two
    // messages on the shared server and a journal without earlier sends.
    void initTestCase();
    void sendsOnceAndPrintsTheRest();
    void dryRunSendsNothing();
    void refusedLoginMakesNoLetter();
    void oauthLoginWithoutABrowser();
    void printsTheLettersWithoutAddress();
    void mailingsAgainstTheServer_data();
    void mailingsAgainstTheServer();
    void readsEachRowOnce();
    void inDoubtIsNeverSentAgain();
    void oneRunOfAMailingAtATime();
    void refusesBodiesThatAreNotText_data();
    void refusesBodiesThatAreNotText();
    void undeliveredGoOnPaperOnce();

private:
    // Runs the shared copy for m_clients. Options in `mailArguments` are added to the usual ones
    // without replacing them, so an option given in both places reaches the program twice.
    Result run(const QStringList &mailArguments, const QString &secret = password);
    // Runs `command` (a copy of plicora-merge with a journal of its own) for
    // `clients`, with the arguments of every run here and `more`, whose
    // options take the place of the same ones there.
    Result runCommand(const QString &command, const QStringList &clients, const QStringList &more,
        const QString &secret = password, const QStringList &environment = {});
    // A copy of the command in a folder of its own: a journal of its own.
    QString freshCommand(const QString &name);

    // Holds the program copies, their journals, the servers' folders and the files the runs write.
    // It is declared first so that it is destroyed last, after the SMTP server that works inside
    // it.
    QTemporaryDir m_work;
    QString m_command;
    TestCertificate m_certificate;
    SmtpTestServer m_smtp;
    QString m_cupsServer; // CUPS_SERVER for the command, once a scheduler runs
    // Demo clients: 1 and 2 have an address, 36 has none.
    const QStringList m_clients { "--client", "1", "--client", "36", "--client", "2" };
};

// Prepares what the whole class shares. A failure here, or a skip, keeps Qt Test from running the
// other slots.
void TestMailBatch::initTestCase()
{
    QVERIFY(m_work.isValid());
    // A copy of the command of its own: its journal and Log.txt are this test's alone.
    m_command = m_work.filePath(QStringLiteral("plicora-merge"));
    QVERIFY(QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), m_command));
    // The owner's execute bit is added to whatever mode the copy got, since without it QProcess
    // could not start the program.
    QVERIFY(QFile::setPermissions(m_command, QFile::permissions(m_command) | QFileDevice::ExeOwner));
    QString error;
    if (!TestCertificate::make(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
    // The server gets the same certificate that runCommand passes with --smtp-ca, and the login it
    // passes with --smtp-user and the password variable.
    SmtpTestServer::Options options;
    options.certificate = m_certificate;
    options.user = user;
    options.password = password;
    QVERIFY2(m_smtp.start(m_work.filePath(QStringLiteral("smtp")), options, error), qPrintable(error));
}

// Puts a copy of the program at <work>/<name>/plicora-merge and returns its path. QFile::copy does
// not overwrite, so a second call with the same name gives back the copy already there, along with
// the journal its runs have left. Use a new name where the test needs an empty journal.
QString TestMailBatch::freshCommand(const QString &name)
{
    const QString folder = m_work.filePath(name);
    QDir().mkpath(folder);
    const QString command = QDir(folder).filePath(QStringLiteral("plicora-merge"));
    QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), command);
    QFile::setPermissions(command, QFile::permissions(command) | QFileDevice::ExeOwner);
    return command;
}

Result TestMailBatch::run(const QStringList &mailArguments, const QString &secret)
{
    return runCommand(m_command, m_clients, mailArguments, secret);
}

// Starts `command` with the chosen clients, the usual arguments and then `more`, and blocks until
// it ends. Entries of `extraEnvironment` have the form NAME=value and are set last, so they win
// over the variables set here.
Result TestMailBatch::runCommand(const QString &command, const QStringList &clients, const QStringList &more,
    const QString &secret, const QStringList &extraEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program runs from a copy in the work folder, while this helper stays in
    // PLICORA_PROGRAM_DIR, so its place is told by variable.
    environment.insert(
        QStringLiteral("PLICORA_JET_SNAPSHOT"), QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));
    // The secret goes through the environment, so it does not show in the process arguments.
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), secret);
    // Keyrings are commonly reached over the session's D-Bus. Without its address the run is not
    // pointed at the desktop of whoever runs the tests, and the secret set above is the one in
    // play.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // While no test scheduler runs, the variable is left as the system has it.
    if (!m_cupsServer.isEmpty())
        environment.insert(QStringLiteral("CUPS_SERVER"), m_cupsServer);
    // The split is at the first equals sign alone, and the rest stays whole:
    // QT_LOGGING_RULES=plicora.archive.debug=true gives the name QT_LOGGING_RULES and the value
    // plicora.archive.debug=true.
    for (const QString &variable : extraEnvironment)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    // A prompt would read end of file at once instead of holding the test until the time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    // The subject holds a field between // and two backslashes, doubled again for C++. The program
    // fills it for each client: client 1 gets "Avviso per Rossi & Figli S.n.c.".
    QStringList arguments { "--archive", QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"), "--prototype",
        QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt"), "--jobs", "1",
        "--send-mail", "--smtp", m_smtp.url(), "--smtp-user", user, "--smtp-ca", m_certificate.certificate,
        "--from", "ufficio@officina.it", "--subject", "Avviso per //RagioneSociale\\\\" };
    // An option given here takes the place of the same one above, except
    // for the first command's own runs, which give some twice on purpose.
    for (qsizetype i = 0; command != m_command && i < more.size(); ++i) {
        // An option is taken out with its value only when the argument after it is not an option
        // itself. With "--smtp" in `more`, index 7 is found and 7 and 8 go, leaving the caller's
        // address. "--send-mail" at index 6 is followed by "--smtp", so naming it again would
        // remove nothing.
        const qsizetype given = arguments.indexOf(more.at(i));
        if (more.at(i).startsWith(QLatin1String("--")) && given >= 0 && given + 1 < arguments.size()
            && !arguments.at(given + 1).startsWith(QLatin1String("--")))
            arguments.remove(given, 2);
    }
    process.start(command, clients + arguments + more);
    // Five minutes, since a run starts the real LibreOffice and may make several letters.
    if (!process.waitForFinished(300000))
        process.kill();
    // exitCode() means nothing after a crash, so it is used for a normal exit alone.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// Clients 1 and 2 are mailed, client 36 has no address and goes into the PDF. The second run shows
// that the journal beside the program remembers the first.
void TestMailBatch::sendsOnceAndPrintsTheRest()
{
    const QString print = m_work.filePath(QStringLiteral("da-stampare.pdf"));
    const QString report = m_work.filePath(QStringLiteral("invii.csv"));
    const Result first = run({ "--out", print, "--report", report });
    // Exit code 0 although one letter could not be mailed, because --out gave it a place on paper.
    // Without that, as in dryRunSendsNothing, the code is 1.
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("Inviati 2, non inviati 0, rifiutati 0, da verificare 0, "
                                               "senza indirizzo 1")),
        qPrintable(first.out));
    QVERIFY(first.err.contains(QStringLiteral("36 ferramenta Colella: senza indirizzo")));
    QVERIFY(QFileInfo(print).size() > 0);

    // Over several connections at once: in any order.
    const QList<SmtpTestServer::Received> received = m_smtp.received();
    // The exact count holds because no earlier test has used this server.
    QCOMPARE(received.size(), 2);
    const auto rossi
        = std::find_if(received.cbegin(), received.cend(), [](const SmtpTestServer::Received &mail) {
              return mail.recipients == QStringList { QStringLiteral("amministrazione@rossiefigli.example") };
          });
    QVERIFY(rossi != received.cend());
    QVERIFY(rossi->message.contains("Subject: Avviso per Rossi & Figli S.n.c."));
    QVERIFY(rossi->message.contains("filename=\"Promemoria manutenzione.pdf\""));
    QVERIFY(rossi->message.contains("Content-Transfer-Encoding: base64"));

    QFile csv(report);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Row 0 is passed over. Row 1 belongs to client 1, the first on the command line, and ends the
    // checked part with the state and the start of the server's reply code.
    const QList<QByteArray> rows = csv.readAll().split('\n');
    QVERIFY(rows.at(1).startsWith("1,Rossi & Figli S.n.c.,amministrazione@rossiefigli.example,inviato,250"));

    // The same command again: nothing is sent twice.
    const Result again = run({ "--out", print });
    // Nothing left to mail is a success, not an error. Leaving out --report does not make it
    // another mailing.
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(m_smtp.received().size(), 2);
}

// Counts the .eml files in the folder and the messages on the server. Both mailed clients already
// had this letter from the test before, yet the dry run still writes their messages.
void TestMailBatch::dryRunSendsNothing()
{
    const qsizetype before = m_smtp.received().size();
    QTemporaryDir folder;
    // run leaves repeated options alone, so the program sees the usual --subject and this one and
    // rejects the command line.
    const Result result = run({ "--dry-run", folder.path(), "--subject", "x" });
    QCOMPARE(result.exitCode, 2); // --subject twice
    const Result dry = run({ "--dry-run", folder.path() });
    QCOMPARE(dry.exitCode, 1); // the letter without an address is neither sent nor printed
    // Clients 1 and 2 get a file each, client 36 gets none. The rejected run above used the same
    // folder, so the count also shows that it wrote nothing.
    QCOMPARE(QDir(folder.path()).entryList({ QStringLiteral("*.eml") }, QDir::Files).size(), 2);
    QCOMPARE(m_smtp.received().size(), before);
}

void TestMailBatch::refusedLoginMakesNoLetter()
{
    const qsizetype before = m_smtp.received().size();
    // The wrong secret reaches the program the way the right one does, through
    // PLICORA_SMTP_PASSWORD.
    const Result refused = run({ "--resend-uncertain" }, QStringLiteral("sbagliata"));
    QCOMPARE(refused.exitCode, 1);
    // startsWith, not contains: the refusal must be the first thing said, ahead of any word about
    // a letter.
    QVERIFY2(refused.err.startsWith(
                 QStringLiteral("plicora-merge: Invio non avviato: accesso rifiutato dal server")),
        qPrintable(refused.err));
    // The secret that was tried must not be repeated in the message.
    QVERIFY(!refused.err.contains(QStringLiteral("sbagliata")));
    QCOMPARE(m_smtp.received().size(), before);
}

// --smtp-auth oauth2: without a stored refresh token the command stops
// before any letter; with one in the environment it gets an access token
// first and sends with it.
void TestMailBatch::oauthLoginWithoutABrowser()
{
    OAuthTestServer oauth;
    OAuthTestServer::Options options;
    options.user = user;
    // The one refresh token this server is told of. The second run gets it through the
    // environment, the first run gets none.
    options.knownRefreshToken = QStringLiteral("rinnovo-di-prova");
    QString error;
    QVERIFY2(oauth.start(m_work.filePath(QStringLiteral("oauth")), options, error), qPrintable(error));
    SmtpTestServer smtp;
    SmtpTestServer::Options smtpOptions;
    smtpOptions.certificate = m_certificate;
    smtpOptions.user = user;
    // The SMTP server is given the token file of the OAuth server. This links the access token the
    // run fetches with the login it makes afterwards.
    smtpOptions.oauthTokens = oauth.tokensFile();
    QVERIFY2(
        smtp.start(m_work.filePath(QStringLiteral("smtp-oauth")), smtpOptions, error), qPrintable(error));
    const QString command = freshCommand(QStringLiteral("oauth-command"));
    const QStringList clients { "--client", "1", "--client", "2" };
    // Only --smtp replaces a usual argument here. The user and the certificate file still come
    // from runCommand.
    const QStringList login { "--smtp", smtp.url(), "--smtp-auth", "oauth2", "--oauth-token-url",
        oauth.tokenUrl(), "--oauth-client-id", "plicora-test-app", "--oauth-scope",
        "https://mail.example/smtp" };

    // runCommand sets PLICORA_SMTP_PASSWORD in this run too. It must not stand in for the missing
    // token, so the run ends with 1.
    const Result withoutToken = runCommand(command, clients, login);
    QCOMPARE(withoutToken.exitCode, 1);
    // The whole of standard error is compared, so one more line from the program breaks this
    // check.
    QCOMPARE(withoutToken.err.trimmed(),
        QStringLiteral("plicora-merge: Accedere prima da Impostazioni posta (127.0.0.1)"));
    QCOMPARE(oauth.tokenRequests(), QStringList());
    QCOMPARE(smtp.received().size(), 0);

    const Result sent = runCommand(command, clients, login, password,
        { QStringLiteral("PLICORA_OAUTH_REFRESH_TOKEN=") + options.knownRefreshToken });
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
    QCOMPARE(smtp.received().size(), 2);
    // One refresh serves both letters: the list must hold a single request.
    QCOMPARE(oauth.tokenRequests(), QStringList { QStringLiteral("refresh_token") });
    // The provider rotated the refresh token and no keyring took the new one.
    QVERIFY2(sent.err.contains(QStringLiteral("il nuovo token di accesso resta in memoria")),
        qPrintable(sent.err));
    // Neither stream may show the refresh token, even while the program speaks about tokens.
    QVERIFY(!sent.err.contains(options.knownRefreshToken) && !sent.out.contains(options.knownRefreshToken));
}

// Mails clients 1 and 2 and sends the letter of client 36 to a test print queue, then asks for a
// queue that does not exist.
void TestMailBatch::printsTheLettersWithoutAddress()
{
    CupsServer cups;
    if (!cups.start())
        QSKIP(qPrintable(cups.problem()));
    QVERIFY2(cups.addQueue(QStringLiteral("ufficio")), qPrintable(cups.problem()));
    // From here until it is cleared, runCommand points the program at this scheduler.
    m_cupsServer = cups.address();
    const qsizetype before = m_smtp.received().size();
    // Another Reply-To makes it another mailing of the same prototype: its
    // letters went lately, and go again only when asked.
    const Result result = run({ "--reply-to", "stampa@officina.it", "--print", "ufficio", "--send-again" });
    // Cleared before the checks, because a failing QVERIFY leaves the function at once and later
    // tests would be pointed at a scheduler that has ended.
    m_cupsServer.clear();
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The scheduler was started for this test, so its first job has number 1.
    QVERIFY2(result.out.contains(QStringLiteral("Stampa accettata da \"ufficio\": lavoro 1")),
        qPrintable(result.out));
    QCOMPARE(m_smtp.received().size(), before + 2);
    // Client 36's letter alone, one page.
    QVERIFY(cups.waitForPrinted(QStringLiteral("ufficio"), 60000));
    QCOMPARE(CupsServer::pageCount(cups.documentFile(1)), 1);

    // A printer that would not print them: said before any mail goes.
    m_cupsServer = cups.address();
    // Another Reply-To and --send-again make sure these letters would be due. That the message
    // count stays the same then comes from the missing printer, not from the journal.
    const Result unknown = run({ "--reply-to", "altro@officina.it", "--print", "nessuna", "--send-again" });
    m_cupsServer.clear();
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY2(unknown.err.startsWith(QStringLiteral("plicora-merge: La stampante \"nessuna\" non esiste")),
        qPrintable(unknown.err));
    QCOMPARE(m_smtp.received().size(), before + 2);
    // Either there is no path for a second job or there is no file at it. Both mean that nothing
    // more was printed.
    QVERIFY(cups.documentFile(2).isEmpty() || !QFile::exists(cups.documentFile(2)));
}

// Two runs of one mailing each, on a journal of their own: what the second
// mails, and how a sender is written.
void TestMailBatch::mailingsAgainstTheServer_data()
{
    QTest::addColumn<QStringList>("first"); // clients of the first run, empty: none
    QTest::addColumn<QStringList>("second"); // clients of the second run
    QTest::addColumn<QStringList>("options"); // of both
    QTest::addColumn<int>("exitCode"); // of the second
    QTest::addColumn<QStringList>("mailed"); // the addresses the second run mails
    QTest::addColumn<QString>("said"); // on the second run's output, or its error when it fails

    const QStringList rossi { "--client", "1" };
    const QStringList both = rossi + QStringList { "--client", "2" };
    // Clients 1 and 2 were mailed by the first run, so the second mails client 3 alone and says
    // that two were skipped. The expected text stops before the date, which changes from day to
    // day.
    QTest::newRow("one client more") << both << both + QStringList { "--client", "3" } << QStringList() << 0
                                     << QStringList { "info@officinanardo.example" }
                                     << "2 lettere già inviate in questo invio: saltate (invio del ";
    QTest::newRow("named sender") << QStringList() << rossi
                                  << QStringList { "--from", "Ufficio Rossi <ufficio@officina.it>" } << 0
                                  << QStringList { "amministrazione@rossiefigli.example" }
                                  << "From: Ufficio Rossi <ufficio@officina.it>";
    // Without the quotes the comma would separate two addresses, the case the last row has
    // refused.
    QTest::newRow("quoted name") << QStringList() << rossi
                                 << QStringList { "--from", "\"Rossi, Ufficio\" <ufficio@officina.it>" } << 0
                                 << QStringList { "amministrazione@rossiefigli.example" }
                                 << "From: \"Rossi, Ufficio\" <ufficio@officina.it>";
    // No option is given, so the sender is the --from of runCommand.
    QTest::newRow("bare sender") << QStringList() << rossi << QStringList() << 0
                                 << QStringList { "amministrazione@rossiefigli.example" }
                                 << "From: ufficio@officina.it";
    // One letter has one sender. The run must fail with 1, mail nobody and repeat the text it
    // could not use.
    QTest::newRow("sender with two addresses")
        << QStringList() << rossi << QStringList { "--from", "Ufficio <a@officina.it>, b@officina.it" } << 1
        << QStringList() << "Mittente non valido: Ufficio <a@officina.it>, b@officina.it";
}

void TestMailBatch::mailingsAgainstTheServer()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, mailed);
    QFETCH(QString, said);

    // Each row gets a folder named after its tag, "one client more" becoming one-client-more, so
    // no row finds the journal of another.
    const QString command = freshCommand(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    if (!first.isEmpty()) {
        const Result firstRun = runCommand(command, first, options);
        QVERIFY2(firstRun.exitCode == 0, qPrintable(firstRun.err));
    }
    // Counted after the first run, so that only the messages of the second are looked at below.
    const qsizetype before = m_smtp.received().size();
    const Result secondRun = runCommand(command, second, options);
    QVERIFY2(secondRun.exitCode == exitCode, qPrintable(secondRun.err));
    QStringList got;
    QByteArray messages;
    for (qsizetype i = before; i < m_smtp.received().size(); ++i) {
        got += m_smtp.received().at(i).recipients;
        messages += m_smtp.received().at(i).message;
    }
    // The order counts in this comparison. It can't vary here, as no row has the second run mail
    // more than one address.
    QCOMPARE(got, mailed);
    if (exitCode != 0)
        QVERIFY2(secondRun.err.contains(said), qPrintable(secondRun.err));
    else if (said.startsWith(QLatin1String("From: ")))
        QVERIFY2(messages.contains(said.toUtf8() + "\r\n"), messages.left(600).constData());
    else
        QVERIFY2(secondRun.out.contains(said), qPrintable(secondRun.out));
}

// A mail run reads each client row once and each letter's equipment at
// most once, as the letter run does, though its subject names equipment.
void TestMailBatch::readsEachRowOnce()
{
    QTemporaryDir folder;
    // The logging rule makes the program write its archive reads to standard error, where they are
    // counted. All three clients have addresses, so the dry run ends with 0.
    const Result result = runCommand(freshCommand(QStringLiteral("letture")),
        { "--client", "1", "--client", "2", "--client", "3" },
        { "--dry-run", folder.path(), "--subject", "Manutenzione //Attrezzatura_Modello\\\\", "--equipment",
            "1=1" },
        password, { QStringLiteral("QT_LOGGING_RULES=plicora.archive.debug=true") });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QMap<QString, int> clientReads;
    QMap<QString, int> equipmentReads;
    for (const QString &line : result.err.split(QLatin1Char('\n'))) {
        // The text after the marker is the key, so a line ending in "client row read: 2" adds one
        // to the count for "2".
        if (line.contains(QLatin1String("client row read: ")))
            ++clientReads[line.section(QStringLiteral("client row read: "), 1).trimmed()];
        if (line.contains(QLatin1String("equipment rows read: ")))
            ++equipmentReads[line.section(QStringLiteral("equipment rows read: "), 1).trimmed()];
    }
    const QMap<QString, int> once { { "1", 1 }, { "2", 1 }, { "3", 1 } };
    // Comparing whole maps catches a client read twice, one not read at all and one nobody asked
    // for.
    QCOMPARE(clientReads, once);
    QCOMPARE(equipmentReads, once);
    // The message names the piece the letter was filled with.
    QDir messages(folder.path());
    const QStringList files = messages.entryList({ QStringLiteral("1 - *.eml") }, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile eml(messages.filePath(files.first()));
    QVERIFY(eml.open(QIODevice::ReadOnly));
    // A field left empty would give a subject that ends right after "Manutenzione ". The check is
    // that something follows, whatever the model is called in the demo archive.
    QVERIFY(!eml.readAll().contains("Subject: Manutenzione \r\n"));
}

// The server takes the whole message and hangs up before its answer: the
// letter may have arrived. It is sent once, said "da verificare", the run
// ends 1, and running it again sends nothing.
void TestMailBatch::inDoubtIsNeverSentAgain()
{
    SmtpTestServer silent;
    SmtpTestServer::Options options;
    options.hangUpAfterData = 1;
    // startSmtpIn takes the certificate and the login as arguments, so `options` carries just the
    // hang-up.
    QVERIFY(startSmtpIn(
        silent, m_work.filePath(QStringLiteral("silenzio")), m_certificate, user, password, options));
    const QString command = freshCommand(QStringLiteral("in-dubbio"));
    const QStringList rossi { "--client", "1" };
    // The --smtp given here replaces the shared server, whose message count stays untouched by
    // this test.
    const Result first = runCommand(command, rossi, { "--smtp", silent.url() });
    QCOMPARE(first.exitCode, 1);
    QVERIFY2(
        first.err.contains(QStringLiteral("1 Rossi & Figli S.n.c. <amministrazione@rossiefigli.example>: "
                                          "da verificare")),
        qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("da verificare 1")), qPrintable(first.out));
    QCOMPARE(silent.received().size(), 1);

    // The same command on the same journal. The letter is still in doubt, so the run still ends
    // with 1, but the server's count must stay at one.
    const Result again = runCommand(command, rossi, { "--smtp", silent.url() });
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("da verificare")), qPrintable(again.err));
    QCOMPARE(silent.received().size(), 1);
}

// The same mailing started twice: the second says the first is under way
// and sends nothing; every client gets one message.
void TestMailBatch::oneRunOfAMailingAtATime()
{
    SmtpTestServer slow;
    SmtpTestServer::Options options;
    options.certificate = m_certificate;
    options.user = user;
    options.password = password;
    // The delay keeps the first run at work long enough for the second to start, look for the lock
    // and give up.
    options.delaySeconds = 1.5;
    QString error;
    QVERIFY2(slow.start(m_work.filePath(QStringLiteral("lento")), options, error), qPrintable(error));
    const QString command = freshCommand(QStringLiteral("insieme"));
    const QStringList clients { "--client", "1", "--client", "2", "--client", "3" };

    // Built by hand because runCommand returns only when its process has ended, and here two must
    // run at once. Prototype, sender and subject must stay the same as in runCommand, or the
    // second run would be another mailing and would not be held back.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("PLICORA_JET_SNAPSHOT"), QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));
    environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setStandardInputFile(QProcess::nullDevice());
    first.start(command,
        clients
            + QStringList { "--archive", QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"), "--prototype",
                QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt"), "--jobs", "1",
                "--send-mail", "--smtp", slow.url(), "--smtp-user", user, "--smtp-ca",
                m_certificate.certificate, "--from", "ufficio@officina.it", "--subject",
                "Avviso per //RagioneSociale\\\\" });
    QVERIFY(first.waitForStarted());
    // Under way once its lock is there.
    const QDir locks(QFileInfo(command).dir().filePath(QStringLiteral("Invii-in-corso")));
    // The wait allows a minute for the program to start and take its lock. Starting the second run
    // earlier could let it take the lock first.
    QTRY_VERIFY_WITH_TIMEOUT(!locks.entryList({ QStringLiteral("*.lock") }, QDir::Files).isEmpty(), 60000);

    const Result second = runCommand(command, clients, { "--smtp", slow.url() });
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("Un invio di queste lettere è già in corso (avviato alle ")),
        qPrintable(second.err));
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    // Three clients, three messages: the first run completed its work and the second added
    // nothing.
    QCOMPARE(slow.received().size(), 3);
}

void TestMailBatch::refusesBodiesThatAreNotText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("said");
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the space after it can't continue
    // one, so the text does not decode.
    QTest::newRow("Latin-1") << QByteArray("Gentile cliente, perch\xe9 \xe8 scaduta") << "non è in UTF-8";
    // 1048576 + 10 bytes of plain letters. The text is good UTF-8, so its length is the one thing
    // left to refuse.
    QTest::newRow("over 1 MB") << QByteArray((1 << 20) + 10, 'a') << "è troppo grande (più di 1 MB)";
}

void TestMailBatch::refusesBodiesThatAreNotText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, said);
    // Both rows write the same file. Opening it with WriteOnly empties it first, so nothing of the
    // earlier row remains.
    const QString file = m_work.filePath(QStringLiteral("corpo.txt"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(body);
    // Closed before the run, so that the bytes are in the file when the other process reads it.
    text.close();
    const qsizetype before = m_smtp.received().size();
    // Both rows also use the same program copy. That does no harm to the second, since the first
    // is refused before it mails anything.
    const Result result
        = runCommand(freshCommand(QStringLiteral("corpo")), { "--client", "1" }, { "--body", file });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
    QCOMPARE(m_smtp.received().size(), before);
}

// Sends two letters through a server that accepts both and later reports one as undelivered, then
// runs --check-receipts four times. Each kind of paper, letter and label, may come out once.
void TestMailBatch::undeliveredGoOnPaperOnce()
{
    // A PEC provider whose receipts land in the sender's box on dovecot;
    // Rossi & Figli's box is full.
    ImapTestServer imap;
    QString error;
    if (!imap.start(m_work.filePath(QStringLiteral("pec-imap")), user, password, error))
        QSKIP(qPrintable(error));
    SmtpTestServer::Options options;
    options.certificate = m_certificate;
    options.user = user;
    options.password = password;
    // The SMTP server drops its receipts into the very INBOX that --receipts-folder names below.
    // This is how the check learns what became of each letter.
    options.providerMaildir = imap.maildir(QStringLiteral("INBOX"));
    options.fullBoxes = { QStringLiteral("amministrazione@rossiefigli.example") };
    SmtpTestServer pec;
    QVERIFY2(pec.start(m_work.filePath(QStringLiteral("pec-smtp")), options, error), qPrintable(error));
    const QString command = freshCommand(QStringLiteral("pec"));
    const QStringList clients { "--client", "1", "--client", "2" };
    const Result sent = runCommand(command, clients, { "--smtp", pec.url() });
    // The full box is no SMTP refusal: the provider takes the letter and tells of the failure by
    // receipt, so sending succeeds.
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));

    // The same mailing, --check-receipts in place of --send-mail, with paper.
    const QString paper = m_work.filePath(QStringLiteral("non-consegnate.pdf"));
    // Runs the check with the prototype, sender and subject of the sending run, since these tie it
    // to that mailing. runCommand can't be used, as it puts in --send-mail and the clients.
    const auto check = [&](const QStringList &more = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PLICORA_JET_SNAPSHOT"),
            QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));
        environment.insert(QStringLiteral("PLICORA_SMTP_PASSWORD"), password);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        // `more`: options, then the file to write (by default `paper`).
        const QStringList arguments { "--archive", QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb"),
            "--prototype", QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt"),
            "--jobs", "1", "--check-receipts", "--receipts-folder", imap.url(QStringLiteral("INBOX")),
            "--smtp-user", user, "--from", "ufficio@officina.it", "--subject",
            "Avviso per //RagioneSociale\\\\", "--out", more.isEmpty() ? paper : more.last() };
        // The last entry of `more` has gone to --out above, and the ones before it follow here:
        // for the labels that is "--labels" and "3x7". With an empty `more` the length is -1,
        // which mid takes as "to the end", and the list stays empty.
        process.start(command, arguments + more.mid(0, more.size() - 1));
        if (!process.waitForFinished(300000))
            process.kill();
        return Result { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    };
    const Result first = check();
    QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    // Client 2 was reached, client 1 was not.
    QVERIFY2(
        first.out.startsWith(QStringLiteral("Consegnate 1, mancata consegna 1,")), qPrintable(first.out));
    QVERIFY2(first.err.contains(QStringLiteral("mancata consegna (5.2.2 - Casella piena)")),
        qPrintable(first.err));
    QProcess text;
    // The dash makes pdftotext write to standard output, where the test reads which client the
    // page is for.
    text.start(QStringLiteral("pdftotext"), { paper, QStringLiteral("-") });
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Rossi & Figli")), qPrintable(printed));

    // Printed once: the next check finds nothing more to print.
    QVERIFY(QFile::remove(paper));
    const Result second = check();
    QVERIFY2(second.out.contains(QStringLiteral("Nessuna lettera da stampare")), qPrintable(second.out));
    // The first PDF was removed before this check, so a file found here would have been written by
    // the second one.
    QVERIFY(!QFileInfo::exists(paper));
    // Its address label is paper of another kind: printed once too.
    const QString labels = m_work.filePath(QStringLiteral("etichette.pdf"));
    // Labels are kept apart from letters: that the letter has been printed must not hold back the
    // label.
    const Result third = check({ "--labels", "3x7", labels });
    QVERIFY2(third.exitCode == 0, qPrintable(third.out + third.err));
    text.start(QStringLiteral("pdftotext"), { labels, QStringLiteral("-") });
    QVERIFY(text.waitForFinished(60000));
    const QString label = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(label.contains(QStringLiteral("Rossi & Figli")), qPrintable(label));
    QVERIFY(QFile::remove(labels));
    // The same request a second time finds the label already printed and must not write the file
    // again.
    QVERIFY(check({ "--labels", "3x7", labels }).out.contains(QStringLiteral("Nessuna lettera da stampare")));
    QVERIFY(!QFileInfo::exists(labels));
}

// Runs under QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestMailBatch)
#include "tst_mail_batch.moc"
