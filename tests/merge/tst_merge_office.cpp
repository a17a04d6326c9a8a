#include "archive/core/Archive.h"
#include "merge/core/DateText.h"
#include "tests/merge/FakeRunObserver.h"
#include "platform/office/LibreOffice.h"
#include "merge/core/MergedDocument.h"
#include "platform/document/TextDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// End to end with the real LibreOffice: the example prototypes on the demo
// archive, the output printed to PDF and read back page by page.
class TestMergeOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lettersFromPrototype_data();
    void lettersFromPrototype();
    void batchToPdf();

private:
    QStringList pdfPages(const QString &pdfPath);

    QTemporaryDir m_dir;
    std::unique_ptr<LibreOffice> m_office;
    const QString m_examples = QStringLiteral(PLICORA_PROGRAM_DIR "/examples");
    const QString m_letter = m_examples + QStringLiteral("/Lettera di esempio.odt");
    const QString m_demoArchive = QStringLiteral(PLICORA_PROGRAM_DIR "/off.mdb");
};

namespace {

const QString letterhead = QStringLiteral("Via dell'Artigianato 12");

bool hasMarkerLeft(const QString &text)
{
    return text.contains(QStringLiteral("//")) || text.contains(QStringLiteral("\\\\"));
}

} // namespace

void TestMergeOffice::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the output back");
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(m_letter));
    QVERIFY(QFile::exists(m_demoArchive));
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

void TestMergeOffice::cleanupTestCase()
{
    m_office.reset();
}

QStringList TestMergeOffice::pdfPages(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // Lines wrap anywhere: compare with single blanks.
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

void TestMergeOffice::lettersFromPrototype_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("odt") << "odt";
    QTest::newRow("docx") << "docx";
    QTest::newRow("doc") << "doc";
}

void TestMergeOffice::lettersFromPrototype()
{
    QFETCH(QString, format);

    QString prototype = m_letter;
    if (format == QLatin1String("docx")) {
        prototype = m_dir.filePath(QStringLiteral("lettera.docx"));
        m_office->convert(m_letter, prototype);
    } else if (format == QLatin1String("doc")) {
        // The office interface writes no .doc: the office's own converter does.
        const QString copy = m_dir.filePath(QStringLiteral("lettera.odt"));
        QVERIFY(QFile::copy(m_letter, copy));
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profilo")),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                QStringLiteral("--outdir"), m_dir.path(), copy });
        QVERIFY(soffice.waitForFinished(120000));
        prototype = m_dir.filePath(QStringLiteral("lettera.doc"));
        QVERIFY(QFile::exists(prototype));
    }

    // One row dated 1900, one row numbered 3, no equipment at all.
    const QStringList clients { QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("5") };
    FakeRunObserver view;
    const std::unique_ptr<TextDocument> output
        = MergedDocument::build(
            Archive(m_demoArchive), MergedDocument::loadPrototype(*m_office, prototype), clients, view);
    const QString odt = m_dir.filePath(QStringLiteral("lettere-%1.odt").arg(format));
    const QString pdf = m_dir.filePath(QStringLiteral("lettere-%1.pdf").arg(format));
    output->save(odt);
    m_office->convert(odt, pdf);
    QCOMPARE(view.chooserCalls, 0);

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    const QStringList expected[] = {
        { QStringLiteral("Caffè Sùbito S.r.l."), QStringLiteral("Piazza Sant'Oronzo, 3"),
            QStringLiteral("73100 Lecce (LE)"), QStringLiteral("Piaggio Ape 50"),
            QStringLiteral("prevista per il giorno ."), QStringLiteral("ordini@caffesubito.example") },
        { QStringLiteral("Elettrauto Greco Antonio"), QStringLiteral("Opel Corsa 1.4"),
            QStringLiteral("codice W0L0XCF0814000001"), QStringLiteral("Tagliando fatto dal cliente."),
            QStringLiteral("prevista per il giorno ")
                + letterDateText(QDateTime(QDate(2026, 9, 1), QTime(0, 0))) },
        { QStringLiteral("idraulica Ferri di Ferri Marco"),
            QStringLiteral("Codice cliente: C0005 (archivio n. 5)"),
            QStringLiteral("per la Sua attrezzatura (, codice )") },
    };
    for (int i = 0; i < 3; ++i) {
        const QString &page = pages.at(i);
        QVERIFY2(page.contains(letterhead), qPrintable(page));
        QVERIFY2(!hasMarkerLeft(page), qPrintable(page));
        for (const QString &text : expected[i])
            QVERIFY2(page.contains(text), qPrintable(QStringLiteral("%1 / %2").arg(text, page)));
    }
}

void TestMergeOffice::batchToPdf()
{
    const QString pdf = m_dir.filePath(QStringLiteral("fax.pdf"));
    QProcess batch;
    batch.start(QStringLiteral(PLICORA_PROGRAM_DIR "/plicora-merge"),
        { QStringLiteral("--archive"), m_demoArchive, QStringLiteral("--prototype"),
            m_examples + QStringLiteral("/Fax di esempio.odt"), QStringLiteral("--client"),
            QStringLiteral("1"), QStringLiteral("--client"), QStringLiteral("3"),
            QStringLiteral("--equipment"), QStringLiteral("1=2"), QStringLiteral("--out"), pdf });
    QVERIFY(batch.waitForFinished(300000));
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    QCOMPARE(batch.exitCode(), 0);
    // Client 3 owns three pieces of equipment and none was chosen.
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    QVERIFY2(errors.contains(QStringLiteral("il cliente 3 (L'Officina di Nardò) ha più attrezzature")),
        qPrintable(errors));
    QVERIFY(!QFile::exists(pdf + QStringLiteral(".part")));

    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY2(pages.at(0).contains(QStringLiteral("A: Rossi & Figli S.n.c. (codice C0001, archivio n. 1)")),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(0).contains(QStringLiteral("Volkswagen Golf 1.6 TDI")), qPrintable(pages.at(0)));
    QVERIFY2(pages.at(0).contains(letterDateText(QDateTime(QDate(2026, 11, 20), QTime(15, 30)))),
        qPrintable(pages.at(0)));
    QVERIFY2(pages.at(1).contains(QStringLiteral("L'Officina di Nardò")), qPrintable(pages.at(1)));
    QVERIFY2(pages.at(1).contains(QStringLiteral("intervento di manutenzione su Con la presente")),
        qPrintable(pages.at(1)));
    for (const QString &page : pages)
        QVERIFY2(!hasMarkerLeft(page), qPrintable(page));
}

QTEST_GUILESS_MAIN(TestMergeOffice)
#include "tst_merge_office.moc"
