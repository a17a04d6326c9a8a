#include "merge/batch/BatchOptions.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/odf/OdfText.h"
#include "platform/document/TextDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// plicora-merge: its options, and the command itself run on a small archive
// (.odt output, which needs no office).
class TestMergeBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parsesOptions();
    void rejectsOptions_data();
    void rejectsOptions();

    void writesOdt();
    void equipmentChoice_data();
    void equipmentChoice();
    void warnsAboutMissingClient();
    void failsWithOneLine_data();
    void failsWithOneLine();
    void progressOnTerminal_data();
    void progressOnTerminal();
    void versionAndExitCodes();

private:
    struct Result
    {
        int exitCode = -1;
        QStringList out;
        QStringList err;
    };
    Result runBatch(const QStringList &arguments, const QProcessEnvironment &environment = {});
    QStringList texts(const QString &odtPath);

    QTemporaryDir m_dir;
    QString m_archive;
    QString m_prototype;
};

namespace {

QStringList lines(const QByteArray &output)
{
    QStringList result = QString::fromUtf8(output).split(QLatin1Char('\n'));
    result.removeAll(QString());
    return result;
}

} // namespace

void TestMergeBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_archive = m_dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(MergeArchive::create(m_archive));
    m_prototype = m_dir.filePath(QStringLiteral("lettera.odt"));
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSociale\\)"),
                           QStringLiteral(R"(Attrezzatura: //Attrezzatura_Modello\\)") })
        .write(m_prototype);
    QVERIFY(QFile::exists(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge")));
}

TestMergeBatch::Result TestMergeBatch::runBatch(
    const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(
        environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment);
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    if (!process.waitForFinished(120000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        lines(process.readAllStandardOutput()), lines(process.readAllStandardError()) };
}

QStringList TestMergeBatch::texts(const QString &odtPath)
{
    QStringList paragraphs = TextDocument::open(odtPath)->paragraphTexts();
    paragraphs.removeAll(QString());
    return paragraphs;
}

void TestMergeBatch::parsesOptions()
{
    BatchOptions options;
    QString error;
    QVERIFY(BatchOptions::parse({ "--prototype", "p.odt", "--client", "3", "--client=1", "--equipment", "3=7",
                                    "--archive", "a.mdb", "--out=o.PDF" },
        options, error));
    QVERIFY(error.isEmpty());
    QCOMPARE(options.prototype, QStringLiteral("p.odt"));
    QCOMPARE(options.clientIds, QStringList({ "3", "1" }));
    QCOMPARE(options.equipment.value(QStringLiteral("3")), QStringLiteral("7"));
    QCOMPARE(options.archive, QStringLiteral("a.mdb"));
    QCOMPARE(options.out, QStringLiteral("o.PDF"));

    QVERIFY(BatchOptions::parse({ "--client", "1", "--help" }, options, error));
    QVERIFY(options.help);
}

void TestMergeBatch::rejectsOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QStringList base { "--prototype", "p.odt", "--client", "1", "--out", "o.odt" };
    QTest::newRow("unknown option") << (base + QStringList { "--copie", "2" })
                                    << "Opzione sconosciuta: --copie";
    QTest::newRow("stray argument") << (base + QStringList { "altro" }) << "Argomento non previsto";
    QTest::newRow("missing value") << QStringList { "--prototype", "p.odt", "--client" }
                                   << "Manca il valore dell'opzione --client";
    QTest::newRow("no prototype") << QStringList { "--client", "1", "--out", "o.odt" }
                                  << "Manca il prototipo";
    QTest::newRow("no client") << QStringList { "--prototype", "p.odt", "--out", "o.odt" }
                               << "Manca almeno un";
    QTest::newRow("no output") << QStringList { "--prototype", "p.odt", "--client", "1" }
                               << "Manca il documento da scrivere";
    QTest::newRow("client not a number") << QStringList { "--prototype", "p.odt", "--client", "1 OR 1",
        "--out", "o.odt" } << "Identificativo cliente non valido";
    QTest::newRow("equipment without autoid")
        << (base + QStringList { "--equipment", "3" }) << "atteso ID=AUTOID";
    QTest::newRow("output format") << QStringList { "--prototype", "p.odt", "--client", "1", "--out",
        "o.txt" } << "Formato del documento da scrivere non previsto";
    QTest::newRow("two outputs") << (base + QStringList { "--out", "b.odt" }) << "una volta sola";
}

void TestMergeBatch::rejectsOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    BatchOptions options;
    QString message;
    QVERIFY(!BatchOptions::parse(arguments, options, message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QVERIFY(!message.contains(QLatin1Char('\n')));
}

void TestMergeBatch::writesOdt()
{
    const QString out = m_dir.filePath(QStringLiteral("lettere.odt"));
    const Result result = runBatch({ "--prototype", m_prototype, "--archive", m_archive, "--client",
        MergeArchive::rowSeven, "--client", MergeArchive::fullClient, "--out", out });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QStringList());
    QCOMPARE(result.out.size(), 1);
    QVERIFY2(result.out.first().contains(out), qPrintable(result.out.first()));
    QCOMPARE(texts(out),
        QStringList({ "Spett.le Verdi & Figli", "Attrezzatura: Pompa Sette", "Spett.le Rossi Mario S.r.l.",
            "Attrezzatura: Caldaia Alfa" }));
    QCOMPARE(OdfText::pageBreakCount(out), 1);
}

void TestMergeBatch::equipmentChoice_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("equipment");
    QTest::addColumn<QString>("warning");

    QTest::newRow("not chosen") << QStringList() << "Attrezzatura: "
                                << "il cliente 2 (Bianchi Impianti) ha più attrezzature";
    QTest::newRow("chosen") << QStringList { "--equipment", "2=3" } << "Attrezzatura: Modello 3"
                            << "";
    QTest::newRow("not owned") << QStringList { "--equipment", "2=9" } << "Attrezzatura: "
                               << "il cliente 2 (Bianchi Impianti) non ha l'attrezzatura 9";
}

void TestMergeBatch::equipmentChoice()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, equipment);
    QFETCH(QString, warning);

    const QString out = m_dir.filePath(QStringLiteral("scelta.odt"));
    // The same client twice: one warning only.
    const Result result
        = runBatch(QStringList { "--prototype", m_prototype, "--archive", m_archive, "--client",
                       MergeArchive::threeRows, "--client", MergeArchive::threeRows, "--out", out }
            + extra);
    QCOMPARE(result.exitCode, 0);
    if (warning.isEmpty()) {
        QCOMPARE(result.err, QStringList());
    } else {
        QCOMPARE(result.err.size(), 1);
        QVERIFY2(result.err.first().contains(warning), qPrintable(result.err.first()));
    }
    QCOMPARE(texts(out).filter(QStringLiteral("Attrezzatura")), QStringList({ equipment, equipment }));
}

void TestMergeBatch::warnsAboutMissingClient()
{
    const QString out = m_dir.filePath(QStringLiteral("mancante.odt"));
    const Result result = runBatch({ "--prototype", m_prototype, "--archive", m_archive, "--client",
        MergeArchive::missing, "--client", MergeArchive::noRows, "--out", out });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err.size(), 1);
    QVERIFY2(result.err.first().contains(QStringLiteral("il cliente 404 non è nell'archivio")),
        qPrintable(result.err.first()));
    QCOMPARE(texts(out).first(), QStringLiteral(R"(Spett.le //RagioneSociale\\)"));
    QCOMPARE(texts(out).at(2), QStringLiteral("Spett.le Neri Senza Attrezzature"));
}

void TestMergeBatch::failsWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<bool>("officeMissing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString notArchive = m_dir.filePath(QStringLiteral("non-archivio.mdb"));
    QFile file(notArchive);
    if (file.open(QIODevice::WriteOnly))
        file.write("non sono un archivio\n");
    file.close();
    // An .odt that is not a package is refused by the document engine alone.
    const QString notDocument = m_dir.filePath(QStringLiteral("finto.odt"));
    QVERIFY(QFile::copy(notArchive, notDocument) || QFile::exists(notDocument));

    const auto withOut = [this](const QString &name, const QStringList &arguments) {
        return arguments + QStringList { "--out", m_dir.filePath(name) };
    };
    QTest::newRow("unknown option") << withOut(
        "a.odt", { "--prototype", m_prototype, "--client", "1", "--x", "1" })
                                    << "a.odt" << false << 2 << "Opzione sconosciuta: --x";
    QTest::newRow("missing prototype") << withOut(
        "b.odt", { "--prototype", m_dir.filePath("nessuno.odt"), "--archive", m_archive, "--client", "1" })
                                       << "b.odt" << false << 1 << "Prototipo non trovato";
    QTest::newRow("missing archive") << withOut(
        "c.odt", { "--prototype", m_prototype, "--archive", m_dir.filePath("off.mdb"), "--client", "1" })
                                     << "c.odt" << false << 1 << "Archivio dei clienti non trovato";
    QTest::newRow("unreadable archive")
        << withOut("d.odt", { "--prototype", m_prototype, "--archive", notArchive, "--client", "1" })
        << "d.odt" << false << 1 << "Archivio dei clienti illeggibile";
    QTest::newRow("prototype not a document")
        << withOut("e.odt", { "--prototype", notDocument, "--archive", m_archive, "--client", "1" })
        << "e.odt" << false << 1 << "non è un documento";
    QTest::newRow("office missing") << withOut(
        "f.pdf", { "--prototype", m_prototype, "--archive", m_archive, "--client", "1" })
                                    << "f.pdf" << true << 1 << "";
    QTest::newRow("output over the prototype") << QStringList { "--prototype", m_prototype, "--archive",
        m_archive, "--client", "1", "--out", m_prototype }
                                               << "" << false << 1 << "non può essere il prototipo";
}

void TestMergeBatch::failsWithOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outName);
    QFETCH(bool, officeMissing);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (officeMissing)
        environment.insert(
            QStringLiteral("PLICORA_SOFFICE"), m_dir.filePath(QStringLiteral("nessun-soffice")));
    const Result result = runBatch(arguments, environment);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, QStringList());
    QCOMPARE(result.err.size(), 1);
    QVERIFY2(
        result.err.first().startsWith(QStringLiteral("plicora-merge: ")), qPrintable(result.err.first()));
    QVERIFY2(result.err.first().contains(message), qPrintable(result.err.first()));
    if (!outName.isEmpty()) {
        const QStringList left = QDir(m_dir.path()).entryList({ outName + QLatin1Char('*') }, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
}

void TestMergeBatch::progressOnTerminal_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("terminal"); // what the terminal receives on stderr
    QTest::addColumn<int>("summaryLines");

    const QByteArray erase = "\r\x1b[K";
    QTest::newRow("terminal") << QStringList() << 80
                              << erase + "1/2 Verdi & Figli" + erase + "2/2 Rossi Mario S.r.l." + erase << 1;
    // Cut to the terminal's width less one: a wrapped line cannot be rewritten.
    QTest::newRow("narrow terminal") << QStringList() << 12
                                     << erase + "1/2 Verdi &" + erase + "2/2 Rossi M" + erase << 1;
    QTest::newRow("quiet") << QStringList { "--quiet" } << 80 << QByteArray() << 0;
}

void TestMergeBatch::progressOnTerminal()
{
    QFETCH(QStringList, extra);
    QFETCH(int, columns);
    QFETCH(QByteArray, terminal);
    QFETCH(int, summaryLines);

    // stderr on a pseudo-terminal, stdout on a pipe as usual.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    winsize size = {};
    size.ws_col = ushort(columns);
    size.ws_row = 24;
    QCOMPARE(::ioctl(master, TIOCSWINSZ, &size), 0);
    // No CR added to line ends: what the program writes is what arrives.
    termios settings = {};
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(slave >= 0);
    QCOMPARE(::tcgetattr(slave, &settings), 0);
    settings.c_oflag &= ~tcflag_t(OPOST);
    QCOMPARE(::tcsetattr(slave, TCSANOW, &settings), 0);

    const QString out = m_dir.filePath(QStringLiteral("terminale.odt"));
    QProcess process;
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        QStringList { "--prototype", m_prototype, "--archive", m_archive, "--client", MergeArchive::rowSeven,
            "--client", MergeArchive::fullClient, "--out", out }
            + extra);
    const bool finished = process.waitForFinished(120000);
    ::close(slave);
    QByteArray received;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(master);

    QVERIFY(finished);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(received, terminal);
    QCOMPARE(lines(process.readAllStandardOutput()).size(), summaryLines);
    QCOMPARE(texts(out).size(), 4);
}

void TestMergeBatch::versionAndExitCodes()
{
    const Result version = runBatch({ "--version" });
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringList { "plicora-merge 1.0" });

    const Result help = runBatch({ "--help" });
    QCOMPARE(help.exitCode, 0);
    const qsizetype codes = help.out.indexOf(QStringLiteral("Codici di uscita:"));
    QVERIFY(codes > 0);
    QCOMPARE(help.out.mid(codes + 1).size(), 3);
    for (int code = 0; code < 3; ++code)
        QVERIFY2(help.out.at(codes + 1 + code).startsWith(QStringLiteral("  %1  ").arg(code)),
            qPrintable(help.out.at(codes + 1 + code)));
}

QTEST_GUILESS_MAIN(TestMergeBatch)
#include "tst_merge_batch.moc"
