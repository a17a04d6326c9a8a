// plicora-merge printing for real: the demo archive, the real office and a
// private CUPS scheduler; what the printer received is read back from its
// spool.
#include "tests/support/TestFiles.h"
#include "tests/support/print/CupsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestPaperMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsTheCatalogue();
    void testSheetKeepsThePrintersOffset();
    void senderTooLongIsSaid();
    void silentPrintSystemIsNamedBeforeAnyWork();
    void printsLettersTwoSided();
    void printsLabelsAndKeepsACopy();
    void unreachablePrintSystemEndsTheRun();

private:
    struct Result
    {
        // Stays -1 when the run never finished, which matches neither the 0 nor the 1 the tests
        // expect.
        int exitCode = -1;
        QString out;
        QString err;
    };
    Result runBatch(const QStringList &arguments);

    QTemporaryDir m_dir;
    CupsServer m_cups;
    const QString m_letter = QStringLiteral(PLICORA_PROGRAM_DIR "/examples/Promemoria manutenzione.odt");
    const QString m_demoArchive = QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb");
};

namespace {

// The job's attributes as the scheduler wrote them, from its control file.
bool controlFileHas(const QByteArray &control, const QByteArray &name, const QByteArray &value)
{
    // IPP's encoding: name length, name, value length, value.
    QByteArray encoded;
    // Both lengths take two bytes, high byte first: "sides" is written as 0, 5 and its five
    // letters. With the lengths included, a longer name or value that merely contains the text
    // does not match.
    encoded.append(char(name.size() >> 8)).append(char(name.size())).append(name);
    encoded.append(char(value.size() >> 8)).append(char(value.size())).append(value);
    return control.contains(encoded);
}

} // namespace

void TestPaperMail::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(m_letter));
    QVERIFY(QFile::exists(m_demoArchive));
    if (!m_cups.start())
        QSKIP(qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addQueue(QStringLiteral("lettere")), qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addQueue(QStringLiteral("etichette")), qPrintable(m_cups.problem()));
}

TestPaperMail::Result TestPaperMail::runBatch(const QStringList &arguments)
{
    QProcess batch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child process alone, so its print jobs go to the private scheduler and not to
    // the machine's own.
    environment.insert(QStringLiteral("CUPS_SERVER"), m_cups.address());
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    Result result;
    // Also false when the program could not be started. The result then keeps -1 and empty texts,
    // and the QProcess destructor kills a child still running.
    if (!batch.waitForFinished(240000))
        return result;
    result.exitCode = batch.exitCode();
    result.out = QString::fromUtf8(batch.readAllStandardOutput());
    result.err = QString::fromUtf8(batch.readAllStandardError());
    return result;
}

void TestPaperMail::printsLettersTwoSided()
{
    const Result result
        = runBatch({ "--archive", m_demoArchive, "--prototype", m_letter, "--client", "1", "--client", "2",
            "--client", "3", "--print", "lettere", "--duplex", "--copies", "2", "--media", "A4" });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.out.trimmed(), QStringLiteral("Stampa accettata da \"lettere\": lavoro 1"));
    QVERIFY(m_cups.waitForPrinted(QStringLiteral("lettere"), 60000));
    // Three one-page letters, each on a front page: pages 1, 3 and 5, blanks
    // between them. The printer makes two copies, each padded to an even
    // count so the second also starts on a front page.
    QCOMPARE(CupsServer::pageCount(m_cups.documentFile(1)), 5);
    QCOMPARE(CupsServer::pageCount(m_cups.printedFile(QStringLiteral("lettere"))), 12);
}

void TestPaperMail::printsLabelsAndKeepsACopy()
{
    const QString copy = m_dir.filePath(QStringLiteral("etichette.pdf"));
    const Result result = runBatch({ "--archive", m_demoArchive, "--labels", "3x8", "--labels-skip", "2",
        "--client", "1", "--client", "2", "--client", "1", "--print", "etichette", "--out", copy });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.out.trimmed().split(QLatin1Char('\n')),
        (QStringList { QStringLiteral("Scritte 2 etichette in %1").arg(copy),
            QStringLiteral("Stampa accettata da \"etichette\": lavoro 2") }));
    QVERIFY(m_cups.waitForPrinted(QStringLiteral("etichette"), 60000));
    QCOMPARE(CupsServer::pageCount(copy), 1);
    QCOMPARE(CupsServer::pageCount(m_cups.documentFile(2)), 1);

    m_cups.stop();
    QFile control(m_cups.controlFile(1));
    QVERIFY(control.open(QIODevice::ReadOnly));
    const QByteArray letters = control.readAll();
    QVERIFY(controlFileHas(letters, "sides", "two-sided-long-edge"));
    QVERIFY(controlFileHas(letters, "copies", QByteArray("\0\0\0\2", 4)));
    QVERIFY(controlFileHas(letters, "media", "iso_a4_210x297mm"));
    QVERIFY(controlFileHas(letters, "job-name", "Lettere"));
}

void TestPaperMail::listsTheCatalogue()
{
    if (!QFile::exists(QStringLiteral("/usr/share/libglabels-3.0/templates/avery-iso-templates.xml"))) {
        if (qgetenv("CI") == "true")
            QFAIL("the label catalogue (glabels-data) is missing");
        QSKIP("the label catalogue (glabels-data) is not installed");
    }
    const Result result = runBatch({ "--labels", "list", "8160" });
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = result.out.trimmed().split(QLatin1Char('\n'));
    // The part, its equivalent under another number, each with the geometry.
    QVERIFY2(lines.contains(QStringLiteral("Avery J8160: 3x7, 63,99 x 38,1 mm, il primo a 7,48 x 15,49 mm, "
                                           "passo 66,04 x 38,1 mm (Mailing labels)")),
        qPrintable(result.out));
    // Used by its part number alone, no archive needed to refuse a wrong one.
    const Result unknown = runBatch({ "--labels", "X9999", "--client", "1", "--out", "e.pdf" });
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(
        unknown.err.startsWith(QStringLiteral("plicora-merge: Foglio di etichette sconosciuto: \"X9999\"")),
        qPrintable(unknown.err));
}

void TestPaperMail::testSheetKeepsThePrintersOffset()
{
    // No clients, no archive: the sheet's outlines and scales, moved by
    // the offset, which is kept for the printer it is for (written only:
    // the default one).
    const QString sheet = m_dir.filePath(QStringLiteral("prova.pdf"));
    const Result result = runBatch({ "--labels", "3x7:63,5x38,1:7,5x15,5:66x38,1", "--labels-calibrate",
        "--labels-offset", "1.5,-2", "--out", sheet, "--quiet" });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(CupsServer::pageCount(sheet), 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { sheet, QStringLiteral("-") });
    QVERIFY(text.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput())
                .contains(QStringLiteral("Scostamento applicato: 1.5,-2 mm")));
    const QString kept = QString::fromUtf8(
        TestFiles::contentOf(QDir::homePath() + QStringLiteral("/.config/Plicora/Stampa.conf")));
    QVERIFY2(kept.contains(QStringLiteral("_predefinita=\"1.5,-2\"")), qPrintable(kept));
}

void TestPaperMail::senderTooLongIsSaid()
{
    const QString sender = m_dir.filePath(QStringLiteral("mittente.txt"));
    QVERIFY(TestFiles::writeFile(
        sender, QStringLiteral("Officina Verdi di Verdi Giuseppe & C. S.n.c.\n").repeated(8).toUtf8()));
    const QString envelopes = m_dir.filePath(QStringLiteral("buste.pdf"));
    const Result result = runBatch({ "--archive", m_demoArchive, "--envelope", "C6", "--envelope-window",
        "left", "--sender-file", sender, "--client", "1", "--out", envelopes, "--quiet" });
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(
        result.err.contains(QStringLiteral("plicora-merge: mittente troncato, troppo lungo anche a caratteri "
                                           "piccoli per il suo spazio sulla busta (80 x 25 mm)")),
        qPrintable(result.err));
    QCOMPARE(CupsServer::pageCount(envelopes), 1);

    // A sender file saved in another encoding is refused, not printed garbled.
    QVERIFY(TestFiles::writeFile(sender, QByteArray("Officina Rossi\nVia Libert\xe0 1\n")));
    const Result latin1 = runBatch({ "--archive", m_demoArchive, "--envelope", "DL", "--sender-file", sender,
        "--client", "1", "--out", envelopes, "--quiet" });
    QCOMPARE(latin1.exitCode, 1);
    QCOMPARE(latin1.err.trimmed(),
        QStringLiteral("plicora-merge: Il file %1 non è in UTF-8").arg(QDir::toNativeSeparators(sender)));
}

void TestPaperMail::silentPrintSystemIsNamedBeforeAnyWork()
{
    // The scheduler frozen: the run says so before the office starts
    // (which would itself wait on the print system until its time limit).
    m_cups.freeze();
    const auto thaw = qScopeGuard([&] { m_cups.thaw(); });
    const Result result = runBatch({ "--archive", m_demoArchive, "--prototype", m_letter, "--client", "1",
        "--print", "lettere", "--quiet" });
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.trimmed(),
        QStringLiteral("plicora-merge: Il sistema di stampa (%1) non risponde").arg(m_cups.address()));
}

void TestPaperMail::unreachablePrintSystemEndsTheRun()
{
    // After the scheduler has stopped: nothing answers at its address.
    const Result result = runBatch(
        { "--archive", m_demoArchive, "--labels", "3x8", "--client", "1", "--print", "nessuna", "--quiet" });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("plicora-merge: Sistema di stampa non raggiungibile")),
        qPrintable(result.err));
    // One line break means the message is the only line on the error output.
    QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
}

QTEST_GUILESS_MAIN(TestPaperMail)
#include "tst_paper_mail.moc"
