/*
 * Runs the plicora-merge program on small SQLite archives and checks its exit code, the lines it
 * prints and the files it leaves; the option parser and PaperMail are also called directly.
 * initTestCase() makes one archive and one prototype that the tests share and only read;
 * archiveWith() makes changed copies for tests that need other rows. runBatch() covers the
 * ordinary runs and texts() reads the letters back, while tests that need a terminal, a killed
 * process, a closed standard input or a copy of the program start a QProcess themselves. The
 * prototype has two paragraphs, so each letter shows as two texts: the name of the client and the
 * equipment.
 */
#include "merge/batch/BatchOption.h"
#include "merge/batch/BatchOptions.h"
#include "merge/batch/PaperMail.h"
#include "platform/document/TextDocument.h"
#include "tests/merge/MergeArchive.h"
#include "tests/support/TestFiles.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/odf/OdfText.h"
#include "tests/support/print/FakePrinter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
    void optionsAsTheManualPageHasThem();
    void printsAsTheOptionsSay();

    void writesOdt();
    void markersTypedWrongWriteNothing_data();
    void markersTypedWrongWriteNothing();
    void checksPrototypeOnly();
    void equipmentChoice_data();
    void equipmentChoice();
    void listsEquipment();
    void readsEachClientRowOnce();
    void failsWithOneLine_data();
    void failsWithOneLine();
    void archiveReadFailureFailsWithOneLine();
    void snapshotHelperEndsWithCommand();
    void refusesOutputPaths_data();
    void refusesOutputPaths();

    void parsesSelections();
    void choosesRecipients_data();
    void choosesRecipients();
    void refusesBadSelections_data();
    void refusesBadSelections();
    void splitsIntoFiles();
    void progressOnTerminal_data();
    void progressOnTerminal();
    void versionAndExitCodes();
    void batchMends_data();
    void batchMends();

private:
    // What a run left behind; the output is kept as lines, without the blank ones.
    struct Result
    {
        // Stays -1 when the program crashed or did not end in time; no real exit code has this
        // value, so a comparison with the expected code fails.
        int exitCode = -1;
        QStringList out;
        QStringList err;
    };
    // An empty environment means that of the test itself, so a caller who wants to add a variable
    // starts from systemEnvironment(). `input` becomes the whole standard input.
    Result runBatch(const QStringList &arguments, const QProcessEnvironment &environment = {},
        const QByteArray &input = {});
    // The paragraphs of a written document that hold text, in order.
    QStringList texts(const QString &odtPath);
    // A copy of the archive with `sql` run on it.
    QString archiveWith(const QString &name, const QStringList &sql);

    // Shared by the tests, so output names must not clash; it goes away with all its files at the
    // end.
    QTemporaryDir m_dir;
    QString m_archive;
    QString m_prototype;
};

namespace {

// Blank lines are removed, and with them the empty piece after the last newline: "a\nb\n" gives
// two lines. Tests that count lines therefore do not see blank ones.
QStringList lines(const QByteArray &output)
{
    QStringList result = QString::fromUtf8(output).split(QLatin1Char('\n'));
    result.removeAll(QString());
    return result;
}

// A line of roff such as `.BI \-\-equipment " ID" = AUTOID` as the page
// shows it: "--equipment ID=AUTOID".
QString shown(const QString &roff)
{
    // The first group takes a quoted argument without its quotes, the second an unquoted word. The
    // example above gives the words .BI, \-\-equipment, " ID" with its leading space, = and
    // AUTOID.
    static const QRegularExpression argument(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    QString text;
    auto words = argument.globalMatch(roff);
    words.next(); // the macro
    while (words.hasNext()) {
        const QRegularExpressionMatch word = words.next();
        // Words are joined without a space, as the macro does, so the only spaces in the result
        // come from inside quotes. hasCaptured() also recognises an empty quoted argument.
        text += word.hasCaptured(1) ? word.captured(1) : word.captured(2);
    }
    // Font changes such as \fB and \fR are dropped, and the escaped hyphen becomes a plain one.
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    return text.remove(font).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

} // namespace

void TestMergeBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_archive = m_dir.filePath(QStringLiteral("archive.sqlite"));
    QVERIFY(MergeArchive::create(m_archive));
    m_prototype = m_dir.filePath(QStringLiteral("lettera.odt"));
    // One marker from the client and one from the equipment, so that each letter shows both whose
    // it is and which piece was used.
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSociale\\)"),
                           QStringLiteral(R"(Attrezzatura: //Attrezzatura_Modello\\)") })
        .write(m_prototype);
    // Stops here if the program has not been built, before the tests fail one by one for the same
    // reason.
    QVERIFY(QFile::exists(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge")));
}

TestMergeBatch::Result TestMergeBatch::runBatch(
    const QStringList &arguments, const QProcessEnvironment &environment, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(
        environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment);
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), arguments);
    // QProcess keeps the data until the program has started. Closing the channel then gives the
    // program an end of file; without it, a run that reads its list from standard input would wait
    // until the timeout.
    process.write(input);
    process.closeWriteChannel();
    // On a timeout the default Result goes back, with exit code -1, and the QProcess destructor
    // kills the program.
    if (!process.waitForFinished(120000))
        return {};
    // exitCode() means something only after a normal exit, hence the check before it is used.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        lines(process.readAllStandardOutput()), lines(process.readAllStandardError()) };
}

QString TestMergeBatch::archiveWith(const QString &name, const QStringList &sql)
{
    const QString path = m_dir.filePath(name);
    // The name decides: a second call with the same name returns the file already made and does
    // not run `sql`, so different statements need a different name.
    if (QFileInfo::exists(path))
        return path;
    if (!QFile::copy(m_archive, path))
        return {};
    // Once false it stays false, and the && keeps the remaining statements from running after one
    // has failed.
    bool done = true;
    {
        // The file name also names the connection. The block ends the life of `db` before
        // removeDatabase(), which would otherwise warn that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        done = db.open();
        for (const QString &statement : sql)
            done = done && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(name);
    return done ? path : QString();
}

QStringList TestMergeBatch::texts(const QString &odtPath)
{
    QStringList paragraphs = TextDocument::open(odtPath)->paragraphTexts();
    // Spacing paragraphs do not count, but a label whose field was left empty, such as
    // "Attrezzatura: ", is text and stays.
    paragraphs.removeAll(QString());
    return paragraphs;
}

void TestMergeBatch::parsesOptions()
{
    // The same object goes through each parse below, so a value left from an earlier call would
    // disturb a later one: --labels, for instance, does not go with a prototype.
    BatchOptions options;
    QString error;
    // Mixes "--client 3" and "--client=1" to show that both ways of giving a value work, and gives
    // an extension in capitals.
    QVERIFY(BatchOptions::parse({ "--prototype", "p.odt", "--client", "3", "--client=1", "--equipment", "3=7",
                                    "--archive", "a.mdb", "--out=o.PDF" },
        options, error));
    QVERIFY(error.isEmpty());
    QCOMPARE(options.prototype, QStringLiteral("p.odt"));
    // The order of the command line is kept, not sorted: it decides the order of the letters.
    QCOMPARE(options.clientIds, QStringList({ "3", "1" }));
    // "3=7" is cut at the equals sign: client 3, equipment 7.
    QCOMPARE(options.equipment.value(QStringLiteral("3")), QStringLiteral("7"));
    QCOMPARE(options.archive, QStringLiteral("a.mdb"));
    QCOMPARE(options.out, QStringLiteral("o.PDF"));
    QVERIFY(!options.duplex);

    QVERIFY(BatchOptions::parse(
        { "--duplex", "--prototype", "p.odt", "--client", "3", "--out", "o.pdf", "-q" }, options, error));
    QVERIFY(options.duplex);
    QVERIFY(options.quiet);

    // --help is accepted although the prototype and the output are missing.
    QVERIFY(BatchOptions::parse({ "--client", "1", "--help" }, options, error));
    QVERIFY(options.help);

    // --send-mail needs no output; its options come as one block.
    QVERIFY2(BatchOptions::parse(
                 { "--prototype", "p.odt", "--client", "3", "--send-mail", "--smtp=smtps://h:465", "--rate",
                     "6", "--subject", "Avviso //ID\\\\", "--resend-uncertain", "--send-again" },
                 options, error),
        qPrintable(error));
    QVERIFY(options.mail.sendMail);
    QCOMPARE(options.mail.smtp, QStringLiteral("smtps://h:465"));
    QCOMPARE(options.mail.rate, 6);
    // The literal holds two backslashes after ID, each written twice for C++.
    QCOMPARE(options.mail.subject, QStringLiteral("Avviso //ID\\\\"));
    QVERIFY(options.mail.resendUncertain);
    QVERIFY(options.mail.sendAgain);
    // Paper mail: the destination of --print is optional.
    QVERIFY(BatchOptions::parse({ "--prototype", "p.odt", "--client", "3", "--print", "--copies", "2",
                                    "--media=A5", "--tray", "manual", "--duplex" },
        options, error));
    QVERIFY(options.print);
    // "--copies" follows --print directly and is not taken as its destination, so the printer
    // stays empty.
    QCOMPARE(options.printer, QString());
    QCOMPARE(options.printing.copies, 2);
    QCOMPARE(options.printing.media, QStringLiteral("A5"));
    QCOMPARE(options.printing.tray, QStringLiteral("manual"));
    QVERIFY(options.makesLetters());
    QVERIFY(BatchOptions::parse({ "--labels", "2x7", "--labels-skip", "3", "--all", "--print",
                                    "ipp://host/ipp/print", "--out", "e.pdf" },
        options, error));
    // Here a word without a leading dash follows --print, so it is taken as the destination.
    QCOMPARE(options.printer, QStringLiteral("ipp://host/ipp/print"));
    QCOMPARE(options.labels->columns, 2);
    QCOMPARE(options.labelsSkip, 3);
    // Labels need no prototype and make no letters, whatever else the options say.
    QVERIFY(!options.makesLetters());
    QVERIFY(BatchOptions::parse(
        { "--envelope", "c5", "--sender-file", "mittente.txt", "--client", "1", "--out", "b.odt" }, options,
        error));
    // "c5" was given: the size is found without regard to case and takes its proper spelling.
    QCOMPARE(options.envelope->name, QStringLiteral("C5"));
    QCOMPARE(options.senderFile, QStringLiteral("mittente.txt"));
    // Label sheets, printer offset, envelope window.
    QVERIFY(BatchOptions::parse({ "--envelope", "C5/6", "--envelope-window", "left", "--labels-offset",
                                    "2,-1.5", "--client", "1", "--out", "b.pdf" },
        options, error));
    // Left, top, width and height in millimetres: the window covers 20 to 110 across and 54 to 99
    // down.
    QCOMPARE(options.envelope->window, QRectF(20, 54, 90, 45));
    // The comma separates the two offsets and the decimals take a point, so "2,-1.5" is 2 and
    // -1.5.
    QCOMPARE(*options.labelsOffset, QPointF(2, -1.5));
    // "list" is a word of its own here, not a sheet; it may be followed by a filter and needs
    // neither client nor output.
    QVERIFY2(BatchOptions::parse({ "--labels", "list", "avery" }, options, error), qPrintable(error));
    QCOMPARE(*options.labelsList, QStringLiteral("avery"));
    // The test sheet needs a sheet format and an output but no client.
    QVERIFY(BatchOptions::parse(
        { "--labels", "3x8", "--labels-calibrate", "--out", "prova.pdf" }, options, error));
    QVERIFY(options.labelsCalibrate);
}

void TestMergeBatch::printsAsTheOptionsSay()
{
    BatchOptions options;
    QString error;
    QVERIFY(BatchOptions::parse({ "--prototype", "p.odt", "--all", "--duplex", "--print=ufficio/fronte",
                                    "--copies", "3", "--tray", "manual" },
        options, error));
    const QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("lettere.pdf"));
    // The content need not be a valid PDF: the fake printer only keeps the bytes, which are
    // compared below.
    QVERIFY(TestFiles::writeFile(pdf, "%PDF-1.4 lettere"));
    FakePrinter printer;
    QCOMPARE(PaperMail::print(printer, options, pdf, QStringLiteral("Lettere")), 1);
    QCOMPARE(printer.jobs.size(), 1);
    const FakePrinter::Job &job = printer.jobs.first();
    // The destination holds a slash and must arrive whole.
    QCOMPARE(job.destination, QStringLiteral("ufficio/fronte"));
    QCOMPARE(job.document, QByteArray("%PDF-1.4 lettere"));
    QCOMPARE(job.title, QStringLiteral("Lettere"));
    PrintOptions expected;
    expected.duplex = true; // --duplex asks the printer for both sides too
    expected.copies = 3;
    expected.tray = QStringLiteral("manual");
    QCOMPARE(job.options, expected);
    // Given 7 although the job above was number 1, so the line must take its number from the
    // argument.
    QCOMPARE(PaperMail::printedLine(options, 7),
        QStringLiteral("Stampa accettata da \"ufficio/fronte\": lavoro 7"));

    // From here on the fake printer refuses, and the refusal must reach the caller as a
    // PrintError.
    printer.refusal = QStringLiteral("La stampante \"ufficio\" è ferma");
    QVERIFY_THROWS_EXCEPTION(PrintError, PaperMail::print(printer, options, pdf, QStringLiteral("Lettere")));
}

void TestMergeBatch::rejectsOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A piece of the expected message, not the whole of it; rejectsOptions() looks for it anywhere
    // in the text.
    QTest::addColumn<QString>("error");

    // Accepted as it stands, so a row built on it fails only because of what the row adds.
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
    // The whole value must be a number: one that merely begins with a digit is refused.
    QTest::newRow("client not a number") << QStringList { "--prototype", "p.odt", "--client", "1 OR 1",
        "--out", "o.odt" } << "Identificativo cliente non valido";
    QTest::newRow("equipment without autoid")
        << (base + QStringList { "--equipment", "3" }) << "atteso ID=AUTOID";
    QTest::newRow("output format") << QStringList { "--prototype", "p.odt", "--client", "1", "--out",
        "o.txt" } << "Formato del documento da scrivere non previsto";
    // --maintenance-due takes two values, and "--all" must not be swallowed as the second date.
    QTest::newRow("one date, then an option")
        << (base + QStringList { "--maintenance-due", "2026-02-01", "--all" }) << "vuole due date";
    // The base already has an --out, so this is the second.
    QTest::newRow("two outputs") << (base + QStringList { "--out", "b.odt" }) << "una volta sola";

    // Has no output yet: each row adds what it needs, so that it fails for the reason it names and
    // not for a missing output.
    const QStringList labels { "--labels", "3x8", "--client", "1" };
    QTest::newRow("labels and envelopes") << (labels + QStringList { "--envelope", "DL", "--out", "e.pdf" })
                                          << "Indicare --labels oppure --envelope, non entrambi";
    QTest::newRow("labels with a prototype")
        << (labels + QStringList { "--prototype", "p.odt", "--out", "e.pdf" }) << "non usano un prototipo";
    QTest::newRow("labels split") << (labels + QStringList { "--split", "cartella" }) << "non --split";
    QTest::newRow("label format") << QStringList { "--labels", "3x99", "--client", "1", "--out", "e.pdf" }
                                  << "Formato di etichette non valido: \"3x99\"";
    // A 3x8 sheet has 24 labels; skipping all 24 would leave none to print, so 23 is the most
    // allowed.
    QTest::newRow("too many skipped") << (labels + QStringList { "--labels-skip", "24", "--out", "e.pdf" })
                                      << "Etichette da saltare: da 0 a 23 su un foglio di 24";
    QTest::newRow("skip without labels")
        << (base + QStringList { "--labels-skip", "2" }) << "--labels-skip vale solo con --labels";
    QTest::newRow("envelope size") << QStringList { "--envelope", "C7", "--client", "1", "--print" }
                                   << "Formato di busta non valido: \"C7\"";
    QTest::newRow("offset not X,Y") << (labels + QStringList { "--labels-offset", "2", "--out", "e.pdf" })
                                    << "Scostamento non valido: \"2\"";
    QTest::newRow("offset with letters") << (base + QStringList { "--labels-offset", "1,1" })
                                         << "--labels-offset vale solo con --labels o --envelope";
    QTest::newRow("test sheet without a sheet")
        << QStringList { "--labels-calibrate", "--out", "e.pdf" } << "--labels-calibrate vuole il foglio";
    QTest::newRow("window without envelope")
        << (labels + QStringList { "--envelope-window", "left", "--out", "e.pdf" })
        << "--envelope-window vale solo con --envelope";
    // The window would reach 150 + 90 = 240 mm across and 80 + 45 = 125 mm down, while a DL
    // envelope measures 220 x 110 mm.
    QTest::newRow("window off the envelope") << QStringList { "--envelope", "DL", "--envelope-window",
        "150,80", "--client", "1", "--out", "e.pdf" }
                                             << "La finestra di 90 x 45 mm a 150,80 mm esce dalla busta DL";
    QTest::newRow("sender without envelope")
        << (base + QStringList { "--sender-file", "m.txt" }) << "--sender-file vale solo con --envelope";
    QTest::newRow("copies without print")
        << (base + QStringList { "--copies", "2" }) << "--copies, --media e --tray valgono solo con --print";
    QTest::newRow("copies not a number") << (base + QStringList { "--print", "--copies", "due" })
                                         << "Valore non valido per --copies: \"due\" (da 1 a 999)";
    // The base writes an .odt, and a copy that is also printed has to be a PDF.
    QTest::newRow("printed copy not a PDF") << (base + QStringList { "--print" }) << "usare un file .pdf";
    QTest::newRow("print and split") << QStringList { "--prototype", "p.odt", "--client", "1", "--split", "c",
        "--print" } << "non si combina con --split";
    QTest::newRow("print twice") << (labels + QStringList { "--print", "a", "--print", "b" })
                                 << "una volta sola";
    // Complete without an --out, since the letters go by mail.
    const QStringList mail { "--prototype", "p.odt", "--client", "1", "--send-mail" };
    // Arguments show in the list of running processes, so the option exists only to be refused
    // with an explanation.
    QTest::newRow("password on the command line") << (mail + QStringList { "--smtp-password", "segreta" })
                                                  << "La password non si scrive sulla riga di comando";
    QTest::newRow("mail option without --send-mail")
        << (base + QStringList { "--subject", "Avviso" }) << "valgono solo con --send-mail";
    QTest::newRow("send again without --send-mail")
        << (base + QStringList { "--send-again" }) << "valgono solo con --send-mail";
    QTest::newRow("rate not a number")
        << (mail + QStringList { "--rate", "sei" }) << "Valore non valido per --rate";
    QTest::newRow("mail and labels") << QStringList { "--labels", "3x8", "--client", "1", "--send-mail" }
                                     << "non si combina con --labels o --envelope";
    QTest::newRow("dry run printed") << (mail + QStringList { "--dry-run", "d", "--print" })
                                     << "non si combina con --print";
    // The counterpart of `mail` for faxes. The two share some options, so the rows check that each
    // one is refused with the wrong kind of sending.
    const QStringList fax { "--prototype", "p.odt", "--client", "1", "--send-fax" };
    QTest::newRow("fax option without --send-fax")
        << (base + QStringList { "--fax-queue", "fax" }) << "Le opzioni del fax valgono solo con --send-fax";
    QTest::newRow("mail text with --send-fax")
        << (fax + QStringList { "--subject", "Avviso" }) << "L'opzione --subject vale solo con --send-mail";
    QTest::newRow("gateway and queue")
        << (fax + QStringList { "--fax-gateway", "{cifre}@fax.it", "--fax-queue", "fax" })
        << "Indicare --fax-gateway oppure --fax-queue, non entrambi";
    QTest::newRow("mail and fax") << (fax + QStringList { "--send-mail" })
                                  << "Indicare --send-mail oppure --send-fax, non entrambi";
    // A dry run sends nothing, so there is nothing to file among the sent messages.
    QTest::newRow("dry run with sent copy")
        << (mail + QStringList { "--dry-run", "d", "--imap-sent", "imaps://h/Sent" })
        << "--dry-run non invia nulla";
}

void TestMergeBatch::rejectsOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    BatchOptions options;
    QString message;
    QVERIFY(!BatchOptions::parse(arguments, options, message));
    QVERIFY2(message.contains(error), qPrintable(message));
    // The program reports a failure on one line, so the parser's message must not contain a line
    // break.
    QVERIFY(!message.contains(QLatin1Char('\n')));
}

void TestMergeBatch::optionsAsTheManualPageHasThem()
{
    // Each option as the manual page, --help and the table of options name
    // it, with what follows it: "--out FILE", "-q", "--quiet".
    QStringList documented;
    QFile page(QStringLiteral(PLICORA_SOURCE_DIR "/packaging/plicora-merge.1"));
    QVERIFY(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList roff = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    // Stops one line before the end because the entry is read from the line after the macro.
    for (qsizetype i = 0; i + 1 < roff.size(); ++i) {
        // .TP also introduces entries that are not options; those do not begin with a dash and are
        // left out.
        if (roff.at(i) == QLatin1String(".TP") && shown(roff.at(i + 1)).startsWith(QLatin1Char('-')))
            documented += shown(roff.at(i + 1)).split(QStringLiteral(", "));
    }
    QStringList helped;
    // Two spaces, then the option up to the next double space or the end of the line. From "  -q,
    // --quiet  text" it takes "-q, --quiet", which the split below turns into two entries.
    static const QRegularExpression helpLine(QStringLiteral("^  (-\\S.*?)(  |$)"));
    for (const QString &line : BatchOptions::usage().split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = helpLine.match(line); match.hasMatch())
            helped += match.captured(1).split(QStringLiteral(", "));
    }
    QStringList tabled;
    for (const BatchOption &option : BatchOption::all()) {
        if (!option.isListed())
            continue;
        // The value is added only to the main name of an option that takes one; other spellings
        // and flags stand alone, as they do on the manual page.
        for (const QString &name : option.names)
            tabled
                += name == option.name() && !option.isFlag() ? name + QLatin1Char(' ') + option.value : name;
    }
    // Words a failure in both directions, since "the lists differ" would not tell which option to
    // look at.
    const auto differences = [&tabled](const QStringList &listed) {
        QStringList missing;
        for (const QString &option : tabled) {
            if (!listed.contains(option))
                missing += option;
        }
        QStringList unknown;
        for (const QString &option : listed) {
            if (!tabled.contains(option))
                unknown += option;
        }
        return QStringLiteral("missing: %1; not in the table: %2")
            .arg(missing.join(QStringLiteral(", ")), unknown.join(QStringLiteral(", ")));
    };
    // The order differs between the sources and does not matter here. Sorted lists are compared,
    // not sets, so an option listed twice is also noticed.
    documented.sort();
    helped.sort();
    tabled.sort();
    QVERIFY2(documented == tabled, qPrintable(differences(documented)));
    QVERIFY2(helped == tabled, qPrintable(differences(helped)));
    // One known entry, so that three empty lists cannot pass as equal. It is also an option with
    // two values.
    QVERIFY(tabled.contains(QStringLiteral("--maintenance-due DAL AL")));
}

void TestMergeBatch::writesOdt()
{
    const QString out = m_dir.filePath(QStringLiteral("lettere.odt"));
    // Client 3 is given before client 1, and the letters must come out in that order and not by
    // ID.
    const Result result = runBatch({ "--prototype", m_prototype, "--archive", m_archive, "--client",
        MergeArchive::rowSeven, "--client", MergeArchive::fullClient, "--out", out });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QStringList());
    QCOMPARE(result.out.size(), 1);
    QVERIFY2(result.out.first().contains(out), qPrintable(result.out.first()));
    // The "&" in the name has to pass through the XML of the document and come back unchanged.
    QCOMPARE(texts(out),
        QStringList({ "Spett.le Verdi & Figli", "Attrezzatura: Pompa Sette", "Spett.le Rossi Mario S.r.l.",
            "Attrezzatura: Caldaia Alfa" }));
    // Two letters need one break between them and none after the last.
    QCOMPARE(OdfText::pageBreakCount(out), 1);
}

void TestMergeBatch::markersTypedWrongWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("target"); // what must not come to exist
    QTest::addColumn<QString>("suspect");

    const QString bad = m_dir.filePath(QStringLiteral("sbagliata.odt"));
    // The marker lacks its final "e", close enough to a real one for the program to suggest it.
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSocial\\ Via Roma)") }).write(bad);
    const QString out = m_dir.filePath(QStringLiteral("mai.odt"));
    const QString folder = m_dir.filePath(QStringLiteral("mai"));
    const QString mails = m_dir.filePath(QStringLiteral("mai-eml"));
    // The expected line names the place, the marker as typed, the suggestion and the text around
    // it. Each pair of backslashes in the document is four in this literal.
    const QString prototypeLine
        = QStringLiteral("  corpo del testo: //RagioneSocial\\\\ (forse //RagioneSociale\\\\?) in \"Spett.le "
                         "//RagioneSocial\\\\ Via Roma\"");
    QTest::newRow("--out") << QStringList { "--prototype", bad, "--out", out } << out << prototypeLine;
    QTest::newRow("--split") << QStringList { "--prototype", bad, "--split", folder } << folder
                             << prototypeLine;
    // The prototype is good here and only the subject is wrong, so the subject must be checked as
    // well. --dry-run names a folder, which must not be created either.
    QTest::newRow("--send-mail, the subject")
        << QStringList { "--prototype", m_prototype, "--send-mail", "--from", "uff@example.it", "--smtp",
               "smtp://127.0.0.1:9", "--subject", R"(Promemoria //Attrezzatura_Model\\)", "--dry-run", mails }
        << mails
        << QStringLiteral("  oggetto: //Attrezzatura_Model\\\\ (forse //Attrezzatura_Modello\\\\?) in "
                          "\"Promemoria //Attrezzatura_Model\\\\\"");
}

void TestMergeBatch::markersTypedWrongWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, target);
    QFETCH(QString, suspect);

    const QStringList common { "--archive", m_archive, "--client", MergeArchive::fullClient };
    const Result refused = runBatch(arguments + common);
    // Counts as a wrong command line, although the mistake lies in the document.
    QCOMPARE(refused.exitCode, int(BatchOptions::UsageError));
    // The first line tells how to go on regardless, the second shows the one suspect marker.
    QCOMPARE(refused.err.size(), 2);
    QVERIFY2(refused.err.first().contains(QLatin1String("--ignore-unknown-markers")),
        qPrintable(refused.err.first()));
    QCOMPARE(refused.err.last(), suspect);
    QVERIFY(!QFileInfo::exists(target));

    // The second half is run only for the rows that write files.
    if (arguments.contains(QLatin1String("--send-mail")))
        return;
    // The same arguments succeed with the extra option, which shows that nothing but the marker
    // stood in the way.
    const Result forced = runBatch(arguments + common + QStringList { "--ignore-unknown-markers" });
    QCOMPARE(forced.exitCode, 0);
    QVERIFY(QFileInfo::exists(target));
}

void TestMergeBatch::checksPrototypeOnly()
{
    const QString bad = m_dir.filePath(QStringLiteral("da-controllare.odt"));
    // Three things are tried: a blank before the closing backslashes, a marker in lower case, and
    // a //SE without its //FINE.
    OdfFixture::letter({ QStringLiteral(R"(//Cap \\ //citta\\)"), QStringLiteral(R"(//SE tele2\\fax)") })
        .write(bad);
    // In a check the findings are the result, so they go to standard output, and exit code 1 tells
    // a script that there are some.
    const Result found = runBatch({ "--check-prototype", bad });
    QCOMPARE(found.exitCode, 1);
    QCOMPARE(found.err, QStringList());
    QCOMPARE(found.out.size(), 3);
    // Only the start is compared, because the line goes on with the surrounding text.
    QVERIFY2(found.out.at(1).startsWith(QLatin1String(R"(  corpo del testo: //Cap \\ (forse //Cap\\?))")),
        qPrintable(found.out.at(1)));
    QVERIFY2(found.out.at(2).startsWith(
                 QLatin1String(R"(  corpo del testo: //SE tele2\\ (manca il suo //FINE\\))")),
        qPrintable(found.out.at(2)));

    // The subject is checked together with the prototype; when nothing is found, one line says so.
    const Result clean
        = runBatch({ "--check-prototype", m_prototype, "--subject", R"(Per //RagioneSociale\\)" });
    QCOMPARE(clean.exitCode, 0);
    QCOMPARE(clean.out.size(), 1);
    // The same subject with a single closing backslash, which is a finding.
    const Result subject
        = runBatch({ "--check-prototype", m_prototype, "--subject", R"(Per //RagioneSociale\)" });
    QCOMPARE(subject.exitCode, 1);

    BatchOptions options;
    QString error;
    // A check makes no letters, so it does not go with a choice of clients.
    QVERIFY(!BatchOptions::parse({ "--check-prototype", bad, "--client", "1" }, options, error));
    QVERIFY2(error.contains(QLatin1String("--check-prototype")), qPrintable(error));
}

void TestMergeBatch::equipmentChoice_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("equipment");
    QTest::addColumn<QString>("warning");

    // With several pieces and none chosen, the program does not pick one: the field stays empty
    // and a warning says why.
    QTest::newRow("not chosen") << QStringList() << "Attrezzatura: "
                                << "il cliente 2 (Bianchi Impianti) ha più attrezzature";
    QTest::newRow("chosen") << QStringList { "--equipment", "2=3" } << "Attrezzatura: Modello 3"
                            << "";
    // The client has no equipment 9, so the field stays empty too, but the warning is a different
    // one.
    QTest::newRow("not owned") << QStringList { "--equipment", "2=9" } << "Attrezzatura: "
                               << "il cliente 2 (Bianchi Impianti) non ha l'attrezzatura 9";
}

void TestMergeBatch::equipmentChoice()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, equipment);
    QFETCH(QString, warning);

    const QString out = m_dir.filePath(QStringLiteral("scelta.odt"));
    // The same client twice: one letter, one warning.
    const Result result
        = runBatch(QStringList { "--prototype", m_prototype, "--archive", m_archive, "--client",
                       MergeArchive::threeRows, "--client", MergeArchive::threeRows, "--out", out }
            + extra);
    // A warning does not change the exit code: the letter was written.
    QCOMPARE(result.exitCode, 0);
    if (warning.isEmpty()) {
        QCOMPARE(result.err, QStringList());
    } else {
        QCOMPARE(result.err.size(), 1);
        QVERIFY2(result.err.first().contains(warning), qPrintable(result.err.first()));
    }
    // Comparing the whole filtered list also proves that there is just one letter.
    QCOMPARE(texts(out).filter(QStringLiteral("Attrezzatura")), QStringList({ equipment }));
}

void TestMergeBatch::listsEquipment()
{
    // The same client twice is listed once; no prototype, nothing written.
    const Result result = runBatch({ "--list-equipment", "--archive", m_archive, "--client",
        MergeArchive::threeRows, "--client", MergeArchive::threeRows });
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QStringList());
    // One line for each of the three pieces, although the client was given twice.
    QCOMPARE(result.out.size(), 3);
    // Lines start as --equipment wants its value, ID=AUTOID, so they can be copied to the command
    // line.
    const QString prefix = QStringLiteral("%1=").arg(MergeArchive::threeRows);
    for (const QString &line : result.out)
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
    QCOMPARE(result.out.filter(QStringLiteral("Modello 3")).size(), 1);

    // Without a client there is nothing to list, and this counts as a wrong command line.
    QCOMPARE(
        runBatch({ "--list-equipment", "--archive", m_archive }).exitCode, int(BatchOptions::UsageError));
}

void TestMergeBatch::readsEachClientRowOnce()
{
    // Counted through the archive's diagnostics, which name every client row
    // and every client's equipment they read.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Turns on the debug messages of one logging category; they go to standard error, so they show
    // up among the lines of `err`.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("plicora.archive.debug=true"));
    const QString out = m_dir.filePath(QStringLiteral("letture.odt"));
    const QStringList clients { MergeArchive::rowSeven, MergeArchive::threeRows, MergeArchive::fullClient,
        MergeArchive::noRows };
    // Chooses the equipment of client 2, so its letter has a known model to compare.
    QStringList arguments { "--prototype", m_prototype, "--archive", m_archive, "--equipment", "2=3", "--out",
        out };
    for (const QString &client : clients)
        arguments += QStringList { "--client", client };
    const Result result = runBatch(arguments, environment);
    QCOMPARE(result.exitCode, 0);

    for (const QString &client : clients) {
        // The filter looks for a piece of text, so "read: 1" would also match client 10; it works
        // because the IDs used here have one digit.
        QCOMPARE(
            result.err.filter(QStringLiteral("plicora.archive: client row read: %1").arg(client)).size(), 1);
        QCOMPARE(
            result.err.filter(QStringLiteral("plicora.archive: equipment rows read: %1").arg(client)).size(),
            1);
    }
    // As many reads as clients, so no row of a client who was not asked for was read.
    QCOMPARE(result.err.filter(QStringLiteral("client row read:")).size(), clients.size());
    // Reading each row once must not mix the clients up: the models come in the order given, and
    // the client without equipment has an empty field.
    QCOMPARE(texts(out).filter(QStringLiteral("Attrezzatura")),
        QStringList({ "Attrezzatura: Pompa Sette", "Attrezzatura: Modello 3", "Attrezzatura: Caldaia Alfa",
            "Attrezzatura: " }));
}

void TestMergeBatch::failsWithOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row has an output name of its own, so that something left by one row is not blamed on
    // another.
    QTest::addColumn<QString>("outName");
    QTest::addColumn<bool>("officeMissing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Named as an archive but holding plain text, so the failure comes from the content and not
    // from a missing file.
    const QString notArchive = m_dir.filePath(QStringLiteral("non-archivio.mdb"));
    QFile file(notArchive);
    if (file.open(QIODevice::WriteOnly))
        file.write("non sono un archivio\n");
    file.close();
    // An .odt that is not a package is refused by the document engine alone.
    const QString notDocument = m_dir.filePath(QStringLiteral("finto.odt"));
    // QFile::copy() does not overwrite, so a file that is already there counts as good.
    QVERIFY(QFile::copy(notArchive, notDocument) || QFile::exists(notDocument));

    const auto withOut = [this](const QString &name, const QStringList &arguments) {
        return arguments + QStringList { "--out", m_dir.filePath(name) };
    };
    // A wrong option gives exit code 2; the rows after it have a correct command line and fail in
    // the work itself, with 1.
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
    // No text is asked for: an empty string is contained in any message, so this row checks only
    // the exit code and the single line.
    QTest::newRow("office missing") << withOut(
        "f.pdf", { "--prototype", m_prototype, "--archive", m_archive, "--client", "1" })
                                    << "f.pdf" << true << 1 << "";
    // Opening a FIFO to read waits for a writer, and none comes. The program must therefore look
    // at the kind of file before opening it, or the row would run into the timeout.
    const QString fifo = m_dir.filePath(QStringLiteral("coda.odt"));
    QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("prototype is a folder")
        << withOut("g.odt", { "--prototype", m_dir.path(), "--archive", m_archive, "--client", "1" })
        << "g.odt" << false << 1 << "è una cartella, non un documento";
    QTest::newRow("prototype is a FIFO")
        << withOut("h.odt", { "--prototype", fifo, "--archive", m_archive, "--client", "1" }) << "h.odt"
        << false << 1 << "non è un file ordinario";
    // The empty output name switches off the search for leftovers, because the output is the
    // prototype, which has to stay.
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
    // Points to a program that does not exist, so the row gives the same result whether or not an
    // office is installed.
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
        // The asterisk also finds temporary files whose name begins with that of the output.
        const QStringList left = QDir(m_dir.path()).entryList({ outName + QLatin1Char('*') }, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
}

void TestMergeBatch::archiveReadFailureFailsWithOneLine()
{
    // A copy of the command of its own, so its Log.txt is this test's alone.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    // runBatch() cannot be used for this, as it starts the program from the build folder.
    const QString command = program.filePath(QStringLiteral("plicora-merge"));
    QVERIFY(QFile::copy(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"), command));
    QVERIFY(QFile::setPermissions(command, QFile::permissions(command) | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The copied command has no helper beside it, so it is told where the built one is.
    environment.insert(
        QStringLiteral("PLICORA_JET_SNAPSHOT"), QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-jet-snapshot"));

    const QString archive = m_dir.filePath(QStringLiteral("senza-auto.sqlite"));
    QVERIFY(MergeArchive::createWithoutEquipment(archive));
    const QString out = m_dir.filePath(QStringLiteral("senza-auto.odt"));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Two clients are asked for, yet one line of error and one log entry are expected.
    process.start(command,
        { "--prototype", m_prototype, "--archive", archive, "--client", MergeArchive::fullClient, "--client",
            MergeArchive::noRows, "--out", out });
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(lines(process.readAllStandardOutput()), QStringList());
    const QStringList err = lines(process.readAllStandardError());
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().startsWith(QStringLiteral("plicora-merge: Lettura dell'archivio dei clienti")),
        qPrintable(err.first()));
    // The letters are not written with empty fields in place of the equipment that could not be
    // read.
    QVERIFY(!QFile::exists(out));

    QFile log(program.filePath(QStringLiteral("Log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Each entry in the log has one such separator, so counting it counts the entries.
    QCOMPARE(log.readAll().count("--------------------\r\n"), 1);
}

void TestMergeBatch::snapshotHelperEndsWithCommand()
{
    // A reader that tells who it is and then never finishes.
    const QString pidFile = m_dir.filePath(QStringLiteral("helper.pid"));
    const QString helper = m_dir.filePath(QStringLiteral("helper.sh"));
    {
        // The block closes the file before it is run; a script still open for writing may be
        // refused by the system.
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The number is written under another name and then moved, so the test never reads a
        // half-written file. `exec` puts sleep in the place of the shell, so the number remains
        // that of the running process.
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1.tmp' && mv '%1.tmp' '%1'\nexec sleep 120\n")
                         .arg(pidFile)
                         .toUtf8());
    }
    QVERIFY(QFile::setPermissions(helper, QFile::permissions(helper) | QFileDevice::ExeOwner));
    const QString archive = m_dir.filePath(QStringLiteral("lento.sqlite"));
    QVERIFY(MergeArchive::create(archive));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the program start the script in place of its real helper.
    environment.insert(QStringLiteral("PLICORA_JET_SNAPSHOT"), helper);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { "--prototype", m_prototype, "--archive", archive, "--client", "1", "--out",
            m_dir.filePath(QStringLiteral("mai.odt")) });
    QVERIFY(process.waitForStarted());
    // Once the file is there, the helper is running and the program is waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t reader = pid_t(file.readAll().trimmed().toInt());
    // toInt() gives 0 for unreadable text, and kill() with 0 would signal the whole process group
    // of the test.
    QVERIFY(reader > 0);
    // Reads the state from /proc, so it works on Linux only. The state follows the command name in
    // brackets, and Z marks a process that has ended but not been reaped.
    const auto gone = [reader] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(reader));
        // Ended, or ended and not yet reaped by its new parent.
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    // Without this check, a helper that had ended early would make the last check pass for the
    // wrong reason.
    QVERIFY(!gone());
    // Runs however the test ends, so that a failure does not leave the helper sleeping.
    const auto leaveNothing = qScopeGuard([&] {
        if (!gone())
            ::kill(reader, SIGKILL);
    });

    // Sends SIGKILL, so the program has no chance to stop the helper itself.
    process.kill();
    QVERIFY(process.waitForFinished());
    // The script sleeps for 120 seconds, so if it is gone within 5 it did not simply finish.
    QTRY_VERIFY_WITH_TIMEOUT(gone(), 5000);
}

void TestMergeBatch::parsesSelections()
{
    BatchOptions options;
    QString error;
    QVERIFY2(BatchOptions::parse(
                 { "--prototype", "p.odt", "--clients-file", "a.txt", "--client", "3", "--clients-file=-",
                     "--fornitori", "--prefix", "ro", "--maintenance-due", "01/03/2026", "2026-03-31",
                     "--split", "out", "--format", "DOCX", "--jobs", "2" },
                 options, error),
        qPrintable(error));
    // Clients and lists are kept in one sequence because their order decides that of the letters;
    // `true` marks a list, and "-" stands for standard input.
    QCOMPARE(
        options.given, (QList<BatchOptions::Given> { { true, "a.txt" }, { false, "3" }, { true, "-" } }));
    // Each kind of selection has its own flag, and one does not switch on another.
    QVERIFY(options.selection.fornitori && !options.selection.clienti && !options.selection.all);
    QCOMPARE(options.selection.prefix, QStringLiteral("ro"));
    // Dates are taken as day/month/year or as year-month-day: "01/03/2026" is the first of March,
    // not the third of January.
    QCOMPARE(options.selection.maintenanceDue->from, QDate(2026, 3, 1));
    QCOMPARE(options.selection.maintenanceDue->to, QDate(2026, 3, 31));
    QCOMPARE(options.split, QStringLiteral("out"));
    // Given as "DOCX": the format is kept in lower case.
    QCOMPARE(options.format, QStringLiteral("docx"));
    QCOMPARE(options.jobs, 2);
}

void TestMergeBatch::choosesRecipients_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected"); // the paragraphs of the letters, in order

    // Blanks around a number and empty lines are ignored. "003" is client 3 again, and 4 was
    // already given with --client, so the letters are 4, 3 and 1.
    QTest::newRow("given, then a list from standard input")
        << QStringList { "--client", MergeArchive::noRows, "--clients-file", "-" }
        << QByteArray(" 3 \n\n1\n003\n4\n")
        << QStringList { "Spett.le Neri Senza Attrezzature", "Attrezzatura: ", "Spett.le Verdi & Figli",
               "Attrezzatura: Pompa Sette", "Spett.le Rossi Mario S.r.l.", "Attrezzatura: Caldaia Alfa" };
    // First and last day are the same, written in both forms, and the day itself counts. Client 2
    // has three rows due and gets three letters, each with its own model.
    QTest::newRow("each due row its own letter, by day then name")
        << QStringList { "--maintenance-due", "15/03/2027", "2027-03-15" } << QByteArray()
        << QStringList { "Spett.le Bianchi Impianti", "Attrezzatura: Modello 1", "Spett.le Bianchi Impianti",
               "Attrezzatura: Modello 2", "Spett.le Bianchi Impianti", "Attrezzatura: Modello 3",
               "Spett.le Rossi Mario S.r.l.", "Attrezzatura: Caldaia Alfa", "Spett.le Verdi & Figli",
               "Attrezzatura: Pompa Sette" };
    // The range includes 1900-01-01, yet only the row of 1901 comes out.
    QTest::newRow("1900 is no date; a time on the last day counts")
        << QStringList { "--maintenance-due", "1900-01-01", "1901-01-01" } << QByteArray()
        << QStringList { "Spett.le Anno Millenovecentouno", "Attrezzatura: Antica" };
    // "Blu Circolare" also starts with the prefix, but keeps its place as the client given first
    // and is not repeated. The lower-case "b" finds names with a capital.
    QTest::newRow("by prefix, after the one given")
        << QStringList { "--client", MergeArchive::noteWithOwnMarker, "--prefix", "b" } << QByteArray()
        << QStringList { "Spett.le Blu Circolare", "Attrezzatura: ", "Spett.le Bianchi Impianti",
               "Attrezzatura: " };
}

void TestMergeBatch::choosesRecipients()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);

    const QString out = m_dir.filePath(QStringLiteral("scelti.odt"));
    // Each row writes to the same path; with the file removed first, a run that wrote nothing
    // cannot be judged by the letters of the row before.
    QFile::remove(out);
    const Result result = runBatch(
        QStringList { "--prototype", m_prototype, "--archive", m_archive, "--out", out } + arguments, {},
        input);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(texts(out), expected);
}

void TestMergeBatch::refusesBadSelections_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("no such day") << QStringList { "--maintenance-due", "2026-02-30", "2026-03-01" }
                                 << QByteArray() << "Data non valida per --maintenance-due: \"2026-02-30\"";
    QTest::newRow("one date only") << QStringList { "--maintenance-due", "2026-02-01" } << QByteArray()
                                   << "vuole due date";
    // Reversed days are refused; they are not swapped silently.
    QTest::newRow("reversed days") << QStringList { "--maintenance-due", "2026-03-01", "2026-02-01" }
                                   << QByteArray() << "in ordine inverso";
    QTest::newRow("bad line in the list")
        << QStringList { "--clients-file", "-" } << QByteArray("1\n\n2; DROP\n")
        << "non valido alla riga 3 di standard input";
    // A valid number that is not in the archive is refused too, and client 1 before it gets no
    // letter.
    QTest::newRow("stale line in the list") << QStringList { "--clients-file", "-" } << QByteArray("1\n404\n")
                                            << "Il cliente 404 non è nell'archivio";
    QTest::newRow("missing list") << QStringList { "--clients-file", "nessuno.txt" } << QByteArray()
                                  << "Impossibile leggere l'elenco dei clienti";
    QTest::newRow("unknown format") << QStringList { "--all", "--format", "rtf" } << QByteArray()
                                    << "Formato non previsto per --format";
    // Zero is a number but not a usable count of jobs.
    QTest::newRow("no offices") << QStringList { "--all", "--jobs", "0" } << QByteArray()
                                << "Valore non valido per --jobs";
    QTest::newRow("flag with a value") << QStringList { "--all=1" } << QByteArray() << "non vuole un valore";
}

void TestMergeBatch::refusesBadSelections()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    // Shared by the rows, because none of them may create it.
    const QString folder = m_dir.filePath(QStringLiteral("rifiutati"));
    const Result result = runBatch(
        QStringList { "--prototype", m_prototype, "--archive", m_archive, "--split", folder } + arguments, {},
        input);
    // A selection that cannot be right counts as a wrong command line, even where the archive had
    // to be read to find out.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QStringList());
    QCOMPARE(result.err.size(), 1);
    QVERIFY2(result.err.first().contains(message), qPrintable(result.err.first()));
    QVERIFY(!QFileInfo::exists(folder)); // nothing written
}

void TestMergeBatch::splitsIntoFiles()
{
    const QString folder = m_dir.filePath(QStringLiteral("separati"));
    // A folder in the way of one letter: that one fails, the others are written.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/9 - Viola __ID__ __Citta__.odt")));
    // Six letters in all: client 9 as given, three due rows of client 2, and one each of clients 1
    // and 3. Client 3 is both given and due, and gets a single letter.
    const Result result = runBatch({ "--prototype", m_prototype, "--archive", m_archive, "--split", folder,
        "--format", "odt", "--client", MergeArchive::nameWithMarkers, "--client", MergeArchive::rowSeven,
        "--maintenance-due", "2027-03-15", "2027-03-15" });

    // One letter that fails is enough for exit code 1, although the other five are written.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringList { "Scritte 5 lettere in " + folder });
    // One line with the count, then one line for each letter that failed.
    QCOMPARE(result.err.size(), 2);
    QVERIFY2(
        result.err.at(0).contains(QStringLiteral("1 lettera non scritta")), qPrintable(result.err.at(0)));
    QVERIFY2(result.err.at(1).contains(QStringLiteral("9 - Viola __ID__ __Citta__.odt: ")),
        qPrintable(result.err.at(1)));
    // QDir::Files leaves out the folder that was in the way, and QDir::Hidden would show a
    // temporary file that had been left.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // Given first (a client given and also due gets its reminder in place of
    // the plain letter), then the due rows; the name's slashes and
    // backslashes made harmless.
    QCOMPARE(files,
        (QStringList { "1 - Rossi Mario S.r.l. - TG1.odt", "2 - Bianchi Impianti - TG1.odt",
            "2 - Bianchi Impianti - TG2.odt", "2 - Bianchi Impianti - TG3.odt",
            "3 - Verdi & Figli - TG7.odt" }));
    // Letters of one client differ only in the plate in their name, so this checks that the plate
    // and the content belong to the same row.
    QCOMPARE(texts(QDir(folder).filePath(QStringLiteral("2 - Bianchi Impianti - TG2.odt"))),
        (QStringList { "Spett.le Bianchi Impianti", "Attrezzatura: Modello 2" }));
}

void TestMergeBatch::refusesOutputPaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("reason");

    // Both kinds of output are tried, because .odt is written without an office and .pdf is not;
    // the refusal must be the same.
    for (const char *suffix : { "odt", "pdf" }) {
        // Returns the row so that the values can be streamed into it. Six kinds with two
        // extensions make twelve rows.
        const auto row
            = [&](const char *name) -> QTestData & { return QTest::addRow("%s, .%s", name, suffix); };
        row("link to a file") << "link" << suffix << "è un collegamento simbolico";
        row("link to nowhere") << "dangling" << suffix << "è un collegamento simbolico";
        row("folder") << "folder" << suffix << "è una cartella";
        row("FIFO") << "fifo" << suffix << "non è un file ordinario";
        row("name too long") << "long" << suffix << "nome troppo lungo";
        row("missing folder") << "nofolder" << suffix << "non esiste";
    }
}

void TestMergeBatch::refusesOutputPaths()
{
    QFETCH(QString, kind);
    QFETCH(QString, suffix);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file that the link points to; its content must be the same after the run.
    const QString victim = dir.filePath(QStringLiteral("altrui.txt"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("segreto");
    }
    // Not const: the last two kinds replace it with another path.
    QString out = dir.filePath(QStringLiteral("lettere.") + suffix);
    // The path as the system calls want it. It is taken before `out` may change, and only the
    // kinds that keep `out` use it.
    const QByteArray target = QFile::encodeName(out);
    if (kind == QLatin1String("link"))
        QVERIFY(::symlink(QFile::encodeName(victim).constData(), target.constData()) == 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(::symlink(QFile::encodeName(dir.filePath("nuovo.txt")).constData(), target.constData()) == 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(out));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(target.constData(), 0600) == 0);
    else if (kind == QLatin1String("long"))
        out = dir.filePath(QString(300, QLatin1Char('x')) + QLatin1Char('.') + suffix);
    else if (kind == QLatin1String("nofolder"))
        out = dir.filePath(QStringLiteral("nessuna/lettere.") + suffix);
    // Taken after the obstacle is in place, so that only what the program adds would make a
    // difference.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Refused before any work: no office is needed to find out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // If the program looked for an office first, the .pdf rows would fail with another message
    // than the one expected.
    environment.insert(QStringLiteral("PLICORA_SOFFICE"), dir.filePath(QStringLiteral("nessun-soffice")));
    const Result result = runBatch({ "--prototype", m_prototype, "--archive", m_archive, "--client",
                                       MergeArchive::rowSeven, "--out", out },
        environment);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringList());
    QCOMPARE(result.err.size(), 1);
    QVERIFY2(result.err.first().contains(reason), qPrintable(result.err.first()));
    // The message must name the file, and not only the reason.
    QVERIFY2(result.err.first().contains(QFileInfo(out).fileName()), qPrintable(result.err.first()));
    {
        // Writing through the link would have changed this file.
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("segreto"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestMergeBatch::progressOnTerminal_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QByteArray>("terminal"); // what the terminal receives on stderr
    QTest::addColumn<int>("summaryLines");

    // Back to the first column, then the terminal sequence that clears to the end of the line.
    const QByteArray erase = "\r\x1b[K";
    // Each step clears the line before it is written, and a last clearing leaves the line empty
    // for whatever follows.
    QTest::newRow("terminal") << QStringList() << 80
                              << erase + "1/2 Verdi & Figli" + erase + "2/2 Rossi Mario S.r.l." + erase << 1;
    // Cut to the terminal's width less one: a wrapped line cannot be rewritten.
    QTest::newRow("narrow terminal") << QStringList() << 12
                                     << erase + "1/2 Verdi &" + erase + "2/2 Rossi M" + erase << 1;
    // Neither progress on the terminal nor a summary on standard output.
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
    // Both calls are required before the other end can be opened.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // Set before the program starts, so that it finds the width of the row when it asks for it.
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
    // Runs in the child between fork and exec, where only simple system calls such as dup2() are
    // allowed. The duplicate does not inherit O_CLOEXEC, so it stays open in the program.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        QStringList { "--prototype", m_prototype, "--archive", m_archive, "--client", MergeArchive::rowSeven,
            "--client", MergeArchive::fullClient, "--out", out }
            + extra);
    // Nothing is read from the terminal until the program has ended; this works because the few
    // lines it writes fit in the terminal's buffer.
    const bool finished = process.waitForFinished(120000);
    ::close(slave);
    QByteArray received;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    // The descriptor no longer blocks, so once the buffer is empty read() returns an error and the
    // loop ends, where it could otherwise wait for ever.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(master);

    // The checks wait until the descriptors are closed, because a failed one leaves the function
    // at once.
    QVERIFY(finished);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(received, terminal);
    QCOMPARE(lines(process.readAllStandardOutput()).size(), summaryLines);
    // Two letters of two paragraphs: showing progress, or hiding it, does not change what is
    // written.
    QCOMPARE(texts(out).size(), 4);
}

void TestMergeBatch::versionAndExitCodes()
{
    const Result version = runBatch({ "--version" });
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringList { "plicora-merge 1.0" });

    const Result help = runBatch({ "--help" });
    QCOMPARE(help.exitCode, 0);
    // indexOf() gives -1 when the heading is missing, and the positions below would then make no
    // sense.
    const qsizetype codes = help.out.indexOf(QStringLiteral("Codici di uscita:"));
    QVERIFY(codes > 0);
    // The four codes, 0 to 3, close the help text, with nothing after them.
    QCOMPARE(help.out.mid(codes + 1).size(), 4);
    for (int code = 0; code < 4; ++code)
        QVERIFY2(help.out.at(codes + 1 + code).startsWith(QStringLiteral("  %1  ").arg(code)),
            qPrintable(help.out.at(codes + 1 + code)));
}

void TestMergeBatch::batchMends_data()
{
    QTest::addColumn<QString>("archive"); // empty: the usual one
    QTest::addColumn<QStringList>("arguments"); // the output (--out or --split) is added: {out}
    QTest::addColumn<bool>("closeStdin");
    QTest::addColumn<QStringList>("environment"); // NAME=value, added
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // in the first line of stderr, or of stdout when empty
    QTest::addColumn<QStringList>("written"); // the files in the split folder, or the letters in --out

    // A row due at six in the evening of the last day a four-digit year can hold. The following
    // day would be in the year 10000, so a range that ends before the next day cannot be written
    // in the same form.
    const QString lastDay = archiveWith(QStringLiteral("ultimo-giorno.sqlite"),
        { "INSERT INTO clienti (ID, RagioneSociale) VALUES (10, 'Zeta S.n.c.')",
            "INSERT INTO auto (clienteID, modelloauto, autoid, targa, dataprossimamanutenzione) "
            "VALUES (10, 'Ultimo Modello', 1, NULL, '9999-12-31T18:00:00')" });
    // The IDs are text, which SQLite allows here, while the program works with numbers.
    const QString textIds = archiveWith(QStringLiteral("id-testo.sqlite"),
        { "INSERT INTO clienti (ID, RagioneSociale) VALUES ('abc', 'Alfa')",
            "INSERT INTO clienti (ID, RagioneSociale) VALUES ('xyz', 'Omega')" });

    // The name holds an escape (27), a bell (7) and a character that reverses the direction of the
    // text (8238); printed as they are, they would act on the terminal.
    const QString controls = archiveWith(QStringLiteral("controlli.sqlite"),
        { "INSERT INTO clienti (ID, RagioneSociale) VALUES (11, char(27) || '[31mRosso' || char(7) || "
          "char(8238))",
            "INSERT INTO auto (clienteID, modelloauto, autoid) VALUES (11, 'Uno', 1)",
            "INSERT INTO auto (clienteID, modelloauto, autoid) VALUES (11, 'Due', 2)" });
    QTest::newRow("control characters from the archive in a warning")
        << controls << QStringList { "--client", "11", "{out}" } << false << QStringList() << 0
        << "cliente 11 (?[31mRosso?\?) ha più" << QStringList { "written" };
    // Client 2 and client 11 both have several pieces; the program sums them up in one warning,
    // where a single client gets a sentence of its own.
    QTest::newRow("several clients with several pieces of equipment: one line")
        << controls << QStringList { "--client", "2", "--client", "11", "{out}" } << false << QStringList()
        << 0
        << "Attenzione: 2 clienti hanno più attrezzature; i campi dell'attrezzatura restano vuoti "
           "(sceglierne "
           "una con --equipment ID=AUTOID): 2 (Bianchi Impianti), 11 (?[31mRosso?\?)"
        << QStringList { "written" };
    QTest::newRow("unknown client given")
        << QString() << QStringList { "--client", "1", "--client", MergeArchive::missing, "{out}" } << false
        << QStringList() << 2 << "Il cliente 404 non è nell'archivio" << QStringList();
    // Differs from an empty list: the descriptor is closed, so reading fails and must be reported.
    QTest::newRow("list on a closed standard input")
        << QString() << QStringList { "--clients-file", "-", "{out}" } << true << QStringList() << 2
        << "Impossibile leggere l'elenco dei clienti standard input" << QStringList();
    // With no plate to tell the letters apart, the file name takes the model.
    QTest::newRow("maintenance due on 9999-12-31, a row with no plate")
        << lastDay
        << QStringList { "--maintenance-due", "9999-12-01", "9999-12-31", "--split", "{folder}", "--format",
               "odt" }
        << false << QStringList() << 0 << "Scritta 1 lettera"
        << QStringList { "10 - Zeta S.n.c. - Ultimo Modello.odt" };
    // The largest ID, 10, has two digits, so client 1 becomes "01" and the files sort by number.
    QTest::newRow("names padded to the largest ID, no double dot")
        << lastDay
        << QStringList { "--client", "10", "--client", "1", "--split", "{folder}", "--format", "odt" }
        << false << QStringList() << 0 << "Scritte 2 lettere"
        << QStringList { "01 - Rossi Mario S.r.l.odt", "10 - Zeta S.n.c.odt" };
    QTest::newRow("non-numeric identifiers in a SQLite archive")
        << textIds << QStringList { "--all", "{out}" } << false << QStringList() << 1
        << "identificativo che non è un numero: \"abc\"" << QStringList();
    // Exit code 3 is kept for a correct command line that selects nobody, so a script can tell
    // this from an error.
    QTest::newRow("nobody selected") << QString() << QStringList { "--prefix", "zzz", "{out}" } << false
                                     << QStringList() << 3 << "Nessun destinatario selezionato"
                                     << QStringList();
    // batchMends() recognises this row by the word "prototype" in its name and puts the prototype
    // in the folder. The file listed as written is that prototype, which must still be there.
    QTest::newRow("a letter named as the prototype")
        << QString()
        << QStringList { "--client", MergeArchive::noRows, "--split", "{folder}", "--format", "odt" } << false
        << QStringList() << 1 << "1 lettera non scritta" << QStringList { "4 - Neri Senza Attrezzature.odt" };
    // Names its output itself, as a .pdf, so that the run needs the temporary folder; {out} would
    // give an .odt.
    QTest::newRow("TMPDIR missing") << QString()
                                    << QStringList { "--client", "1", "--out=" + m_dir.filePath("tmp.pdf") }
                                    << false << QStringList { "TMPDIR=" + m_dir.filePath("nessuna") } << 1
                                    << "TMPDIR (" + m_dir.filePath("nessuna") + ") non esiste"
                                    << QStringList();
    QTest::newRow("duplex with split")
        << QString() << QStringList { "--client", "1", "--duplex", "--split", "{folder}" } << false
        << QStringList() << 2 << "--duplex vale solo con --out" << QStringList();
}

void TestMergeBatch::batchMends()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, arguments);
    QFETCH(bool, closeStdin);
    QFETCH(QStringList, environment);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // In a new folder for each row, so whatever is found there comes from this run.
    const QString folder = dir.filePath(QStringLiteral("lettere"));
    const QString out = dir.filePath(QStringLiteral("lettere.odt"));
    QString prototype = m_prototype;
    if (QByteArray(QTest::currentDataTag()).contains("prototype")) {
        // The prototype lies where the letter to client 4 would be written.
        QVERIFY(QDir().mkpath(folder));
        prototype = QDir(folder).filePath(QStringLiteral("4 - Neri Senza Attrezzature.odt"));
        QVERIFY(QFile::copy(m_prototype, prototype));
    }
    // Gives an empty value for a file that cannot be read, so a prototype that disappeared also
    // differs from before.
    const auto digest = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
            : QByteArray();
    };
    const QByteArray prototypeBefore = digest(prototype);
    if (!archive.isEmpty())
        QVERIFY(QFileInfo::exists(archive));

    // {out} must be a whole argument, while {folder} is replaced wherever it occurs.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("{out}"))
            argument = QStringLiteral("--out=") + out;
        argument.replace(QStringLiteral("{folder}"), folder);
    }
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Cut at the first equals sign: the name is before it, and all the rest is the value, further
    // equals signs included.
    for (const QString &entry : environment)
        variables.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(variables);
    // The program then starts without a descriptor 0, which is not the same as the empty input
    // that runBatch() gives.
    if (closeStdin)
        process.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    process.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        QStringList { "--prototype", prototype, "--archive", archive.isEmpty() ? m_archive : archive }
            + arguments);
    QVERIFY(process.waitForFinished(120000));
    const QStringList out_ = lines(process.readAllStandardOutput());
    const QStringList err = lines(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // On a mismatch, shows what the program said, which tells more than the two numbers.
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err.join(QLatin1Char('\n'))));
    // Standard error comes first if it has anything, so a warning or an error is not hidden behind
    // the summary.
    const QStringList &said = err.isEmpty() ? out_ : err;
    QVERIFY(!said.isEmpty());
    QVERIFY2(said.first().contains(message), qPrintable(said.first()));
    // Checks every line of standard error in each row, since a name from the archive may turn up
    // in any message.
    for (const QString &line : err) {
        for (const QChar c : line)
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                qPrintable(line));
    }

    if (arguments.contains(QStringLiteral("--split"))) {
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The exact list, hidden files included, so a forgotten temporary file fails the row too.
        files.sort();
        QCOMPARE(files, written);
    } else {
        // For --out, the content of `written` does not matter, only whether it is empty.
        QCOMPARE(QFileInfo::exists(out), !written.isEmpty());
    }
    // Whatever the outcome, the prototype must keep its content, above all where a letter has the
    // same path.
    QCOMPARE(digest(prototype), prototypeBefore);
}

// No display is needed here either: the program runs as a child process, and the one terminal used
// is made by its test.
QTEST_GUILESS_MAIN(TestMergeBatch)
#include "tst_merge_batch.moc"
