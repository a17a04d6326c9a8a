// Printing through a real CUPS scheduler, started by the test on a free
// port; what the printer received is read back from its spool and its
// output file.
#include "platform/print/CupsPrinter.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/print/CupsServer.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cups/cups.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

class TestCupsPrinter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesBeforeSending_data();
    void refusesBeforeSending();
    void unreachableServer();
    void printSystemOrPrinterSilent();
    void printsAsAsked();

private:
    QString makePdf(int pages);

    QTemporaryDir m_dir;
    CupsServer m_cups;
};

namespace {

// The job's attributes as the scheduler stored them in its control file.
struct JobAttributes
{
    QString sides;
    // Stays 0 when the file or the attribute is missing, which can't be mistaken for the 2 copies
    // asked for.
    int copies = 0;
    QString media;
    QString name;
};

// A file that cannot be opened or parsed gives the defaults, and so does each attribute it lacks;
// the caller's comparisons then report the difference.
JobAttributes readControlFile(const QString &path)
{
    JobAttributes job;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return job;
    ipp_t *ipp = ippNew();
    // The control file is an IPP message; ippReadFile returns IPP_STATE_DATA once it has read all
    // the attributes.
    if (ippReadFile(fd, ipp) == IPP_STATE_DATA) {
        if (ipp_attribute_t *sides = ippFindAttribute(ipp, "sides", IPP_TAG_KEYWORD))
            job.sides = QString::fromUtf8(ippGetString(sides, 0, nullptr));
        if (ipp_attribute_t *copies = ippFindAttribute(ipp, "copies", IPP_TAG_INTEGER))
            job.copies = ippGetInteger(copies, 0);
        // IPP_TAG_ZERO accepts a value of any type, so a size is found whether it was stored as a
        // keyword or as a name.
        if (ipp_attribute_t *media = ippFindAttribute(ipp, "media", IPP_TAG_ZERO))
            job.media = QString::fromUtf8(ippGetString(media, 0, nullptr));
        if (ipp_attribute_t *name = ippFindAttribute(ipp, "job-name", IPP_TAG_ZERO))
            job.name = QString::fromUtf8(ippGetString(name, 0, nullptr));
    }
    // The strings from ippGetString belong to the message; they were copied into QStrings above,
    // before it goes.
    ippDelete(ipp);
    ::close(fd);
    return job;
}

} // namespace

// Lets PrintOptions travel in a QVariant, as the columns of a data-driven test require.
Q_DECLARE_METATYPE(PrintOptions)

void TestCupsPrinter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!m_cups.start())
        QSKIP(qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addQueue(QStringLiteral("prova")), qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.addQueue(QStringLiteral("ferma")), qPrintable(m_cups.problem()));
    QVERIFY2(m_cups.stopQueue(QStringLiteral("ferma")), qPrintable(m_cups.problem()));
    // The printer is found as lp finds it: here through CUPS_SERVER alone.
    qputenv("CUPS_SERVER", m_cups.address().toUtf8());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

// The name depends on the page count alone, so a second call with the same count overwrites the
// first file. Painting begins on page one, hence newPage only from the second: 3 pages take 2
// calls.
QString TestCupsPrinter::makePdf(int pages)
{
    const QString path = m_dir.filePath(QStringLiteral("lettere-%1.pdf").arg(pages));
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawRect(100, 100, 1000 * page, 1000);
    }
    painter.end();
    return path;
}

void TestCupsPrinter::refusesBeforeSending_data()
{
    // The message column holds only the start of the expected text. The "media" row stops at the
    // open parenthesis because the list of sizes after it depends on the queue.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<PrintOptions>("options");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown queue") << "nessuna" << PrintOptions() << "La stampante \"nessuna\" non esiste";
    QTest::newRow("no default") << "" << PrintOptions() << "Nessuna stampante predefinita";
    QTest::newRow("stopped") << "ferma" << PrintOptions() << "La stampante \"ferma\" è ferma";
    PrintOptions tray;
    tray.tray = QStringLiteral("cassetto-9");
    QTest::newRow("tray") << "prova" << tray << "La stampante \"prova\" non ha il cassetto \"cassetto-9\"";
    PrintOptions media;
    media.media = QStringLiteral("A3");
    media.duplex = true;
    QTest::newRow("media") << "prova" << media
                           << "La stampante \"prova\" non ha il formato carta \"A3\" (disponibili: ";
    PrintOptions copies;
    copies.copies = 0;
    QTest::newRow("no copies") << "prova" << copies << "Numero di copie non valido: 0";
}

void TestCupsPrinter::refusesBeforeSending()
{
    QFETCH(QString, destination);
    QFETCH(PrintOptions, options);
    QFETCH(QString, message);

    CupsPrinter printer;
    const auto refusal = [](const std::function<void()> &attempt) {
        try {
            attempt();
        } catch (const PrintError &e) {
            return e.description();
        }
        return QStringLiteral("accepted");
    };
    // Asked before any work, and again when the job is sent.
    const QString checked = refusal([&] { printer.check(destination, options); });
    QVERIFY2(checked.startsWith(message), qPrintable(checked));
    const QString sent
        = refusal([&] { printer.print(destination, makePdf(1), QStringLiteral("Lettere"), options); });
    QVERIFY2(sent.startsWith(message), qPrintable(sent));
    // Nothing reached the scheduler.
    QVERIFY(!QFile::exists(m_cups.controlFile(1)));
}

void TestCupsPrinter::unreachableServer()
{
    const QByteArray server = qgetenv("CUPS_SERVER");
    // Port 1: nothing listens there.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    cupsSetServer(nullptr); // libcups reads the variable once: make it read again
    CupsPrinter printer;
    QString message;
    try {
        printer.print(QStringLiteral("prova"), makePdf(1), QStringLiteral("Lettere"), {});
    } catch (const PrintError &e) {
        message = e.description();
    }
    qputenv("CUPS_SERVER", server);
    cupsSetServer(nullptr);
    QVERIFY2(message.startsWith(
                 QStringLiteral("Sistema di stampa non raggiungibile (127.0.0.1:1): connessione rifiutata")),
        qPrintable(message));
}

void TestCupsPrinter::printSystemOrPrinterSilent()
{
    CupsPrinter printer;
    const auto refusal = [&](const QString &destination) {
        try {
            printer.check(destination, {});
        } catch (const PrintError &e) {
            return e.description();
        }
        return QStringLiteral("accepted");
    };
    // A printer address where nothing listens refuses at once: libcups
    // alone would try again for its whole time limit and say the host is
    // down.
    const QString refusing = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(freeLoopbackPort());
    QCOMPARE(refusal(refusing), QStringLiteral("La stampante %1 rifiuta la connessione").arg(refusing));

    // The scheduler frozen: connections are taken, nothing is answered.
    // libcups alone waits minutes and then calls the queue missing.
    m_cups.freeze();
    auto thaw = qScopeGuard([&] { m_cups.thaw(); });
    const QString expected = QStringLiteral("Il sistema di stampa (%1) non risponde").arg(m_cups.address());
    QCOMPARE(refusal(QStringLiteral("prova")), expected);
    QString sent;
    try {
        printer.print(QStringLiteral("prova"), makePdf(1), QStringLiteral("Lettere"), {});
    } catch (const PrintError &e) {
        sent = e.description();
    }
    QCOMPARE(sent, expected);
    // The queue by its address, on the frozen scheduler.
    const QString uri = QStringLiteral("ipp://%1/printers/prova").arg(m_cups.address());
    QCOMPARE(refusal(uri), QStringLiteral("La stampante %1 non risponde").arg(uri));
    thaw.dismiss();
    m_cups.thaw();
    QCOMPARE(refusal(QStringLiteral("prova")), QStringLiteral("accepted"));
    QVERIFY(!QFile::exists(m_cups.controlFile(1)));
}

void TestCupsPrinter::printsAsAsked()
{
    PrintOptions options;
    options.duplex = true;
    options.copies = 2;
    options.media = QStringLiteral("A4");
    CupsPrinter printer;
    const int first
        = printer.print(QStringLiteral("prova"), makePdf(3), QStringLiteral("Lettere di prova"), options);
    QCOMPARE(first, 1);
    QVERIFY(m_cups.waitForPrinted(QStringLiteral("prova"), 60000));
    // Two copies of three pages, each copy padded to an even count so the
    // second starts on a front page.
    QCOMPARE(CupsServer::pageCount(m_cups.printedFile(QStringLiteral("prova"))), 8);

    // The same queue by its URI, spoken to directly.
    const int second = printer.print(QStringLiteral("ipp://%1/printers/prova").arg(m_cups.address()),
        makePdf(1), QStringLiteral("Etichette"), {});
    QCOMPARE(second, 2);

    m_cups.stop();
    QCOMPARE(CupsServer::pageCount(m_cups.documentFile(first)), 3);
    const JobAttributes job = readControlFile(m_cups.controlFile(first));
    QCOMPARE(job.name, QStringLiteral("Lettere di prova"));
    QCOMPARE(job.sides, QStringLiteral("two-sided-long-edge"));
    QCOMPARE(job.copies, 2);
    QCOMPARE(job.media, QStringLiteral("iso_a4_210x297mm"));

    QCOMPARE(CupsServer::pageCount(m_cups.documentFile(second)), 1);
    const JobAttributes plain = readControlFile(m_cups.controlFile(second));
    QCOMPARE(plain.name, QStringLiteral("Etichette"));
    QVERIFY(!plain.sides.startsWith(QStringLiteral("two-sided")));
}

QTEST_MAIN(TestCupsPrinter)
#include "tst_cups_printer.moc"
