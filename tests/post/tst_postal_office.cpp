// Labels and envelopes through the real office, headless: where the text
// lands on the PDF's pages, read back with pdftotext -bbox.
#include "merge/post/PostalRun.h"
#include "platform/office/LibreOffice.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// PostalRun builds a document, the office turns it into a PDF, and wordsOf reads back where each
// word stands. The slots compare those places with the rectangles of the LabelFormat or
// EnvelopeFormat that the document was made from, all in millimetres. One office serves all slots:
// initTestCase starts it and cleanupTestCase ends it.
class TestPostalOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void labelsOnAPartlyUsedSheet();
    void fullSheetsMakeNoBlankPage_data();
    void fullSheetsMakeNoBlankPage();
    void labelsWhereTheSheetHasThem_data();
    void labelsWhereTheSheetHasThem();
    void envelopeAddressInTheWindow_data();
    void envelopeAddressInTheWindow();

private:
    struct Word
    {
        // Counted from 1.
        int page;
        QRectF rect; // millimetres from the page's top left corner
        QString text;
    };
    struct Page
    {
        double widthMm;
        double heightMm;
    };
    // The words of `odtPath` once the office has made it a PDF.
    bool wordsOf(const QString &odtPath, QList<Page> &pages, QList<Word> &words);
    // Whether the PDF made of `odtPath` strokes any line, by its content
    // operators as qpdf --qdf shows them.
    bool strokesALine(const QString &odtPath);

    QTemporaryDir m_dir;
    // A pointer, so that no office is created until initTestCase has found the tools that read its
    // output.
    std::unique_ptr<LibreOffice> m_office;
};

namespace {

// A point is 1/72 inch and an inch 25.4 mm: a page 595 points wide comes to 209.9 mm.
constexpr double mmPerPoint = 25.4 / 72.0;

// With a name of one word the address comes to seven words: the name, "Via Roma 1" and "40100
// Bologna BO". labelsOnAPartlyUsedSheet counts on that.
ClientRecordData client(const QString &id, const QString &name)
{
    ClientRecordData record;
    record.ID = id;
    record.RagioneSociale = name;
    record.Indirizzo = QStringLiteral("Via Roma 1");
    record.Cap = QStringLiteral("40100");
    record.Citta = QStringLiteral("Bologna");
    record.Provincia = QStringLiteral("BO");
    return record;
}

// Rounding in the PDF's coordinates and the glyphs' side bearings.
QRectF withTolerance(const QRectF &rect)
{
    // Grows the rectangle by half a millimetre on all four sides.
    return rect.adjusted(-0.5, -0.5, 0.5, 0.5);
}

} // namespace

// A skip here skips every slot of the class, since none can judge its output without these tools.
void TestPostalOffice::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        QSKIP("pdftotext (poppler-utils) and qpdf are needed to read the output back");
    QVERIFY(m_dir.isValid());
    m_office = std::make_unique<LibreOffice>();
    m_office->startInBackground();
}

void TestPostalOffice::cleanupTestCase()
{
    // Does nothing when initTestCase skipped before making an office.
    m_office.reset();
}

// Converts the document and appends what pdftotext finds, so callers pass empty lists. The PDF
// takes the name of the .odt with its four last characters exchanged and stays in the folder,
// where strokesALine reads it again. False means that pdftotext failed or took more than a minute.
bool TestPostalOffice::wordsOf(const QString &odtPath, QList<Page> &pages, QList<Word> &words)
{
    const QString pdf = odtPath.chopped(4) + QStringLiteral(".pdf");
    m_office->convert(odtPath, pdf);
    QProcess process;
    // The lone dash sends the result to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // A page spans many lines, so the dot has to match line breaks too. The lazy .*? stops at the
    // nearest end tag; a greedy one would take all pages as one.
    static const QRegularExpression pageTag(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">(.*?)</page>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto page = pageTag.globalMatch(html); page.hasNext();) {
        const QRegularExpressionMatch pageMatch = page.next();
        // Appended before its words are read, so that pages.size() is the number of the page they
        // stand on.
        pages.append(
            { pageMatch.captured(1).toDouble() * mmPerPoint, pageMatch.captured(2).toDouble() * mmPerPoint });
        for (auto word = wordTag.globalMatch(pageMatch.captured(3)); word.hasNext();) {
            const QRegularExpressionMatch m = word.next();
            const QPointF topLeft(
                m.captured(1).toDouble() * mmPerPoint, m.captured(2).toDouble() * mmPerPoint);
            const QPointF bottomRight(
                m.captured(3).toDouble() * mmPerPoint, m.captured(4).toDouble() * mmPerPoint);
            // The corners were given in points from the top left and are millimetres by now, the
            // unit of the formats.
            words.append({ int(pages.size()), QRectF(topLeft, bottomRight), m.captured(5) });
        }
    }
    return true;
}

void TestPostalOffice::labelsOnAPartlyUsedSheet()
{
    QString error;
    // Taken without a check, because the text is fixed and valid: 24 labels, three across and
    // eight down.
    const LabelFormat format = *LabelFormat::parse(QStringLiteral("3x8"), error);
    // Eighty words, far more than a label can hold, to force a cut.
    const QString overlong = QStringLiteral("Consorzio ").repeated(80).trimmed();
    const QList<ClientRecordData> clients { client(QStringLiteral("1"), QStringLiteral("Alfa")),
        client(QStringLiteral("2"), QStringLiteral("Bravo")), client(QStringLiteral("3"), overlong),
        client(QStringLiteral("4"), QStringLiteral("Delta")),
        client(QStringLiteral("2"), QStringLiteral("Bravo")) };
    // Five clients are given, but code 2 comes twice and gets one label, so the count is 4. The
    // last argument skips two labels already used.
    const PostalRun run = PostalRun::labels(clients, format, 2);
    QCOMPARE(run.count, 4);
    // The run reports the name it had to shorten, in full and with the client's code.
    QCOMPARE(run.cut, QStringList { overlong + QStringLiteral(" (codice 3)") });
    const QString odt = m_dir.filePath(QStringLiteral("etichette.odt"));
    run.document.save(odt);

    QList<Page> pages;
    QList<Word> words;
    QVERIFY(wordsOf(odt, pages, words));
    QCOMPARE(pages.size(), 1);
    // An A4 page, to half a millimetre.
    QVERIFY(qAbs(pages.first().widthMm - 210) < 0.5 && qAbs(pages.first().heightMm - 297) < 0.5);

    // Labels 3 to 6 of the sheet (two skipped): each client's words inside
    // its own label, nothing anywhere else.
    const QStringList firstWords { "Alfa", "Bravo", "Consorzio", "Delta" };
    QList<int> wordsPerLabel(4, 0);
    for (const Word &word : std::as_const(words)) {
        int inside = -1;
        // labelRect counts from 0 and two labels are skipped, so the first client's label is
        // number 2 of the sheet and the fourth client's is number 5.
        for (int label = 0; label < 4; ++label) {
            if (withTolerance(format.labelRect(label + 2)).contains(word.rect))
                inside = label;
        }
        QVERIFY2(inside >= 0,
            qPrintable(QStringLiteral("\"%1\" outside every label at %2,%3 mm")
                           .arg(word.text)
                           .arg(word.rect.x())
                           .arg(word.rect.y())));
        ++wordsPerLabel[inside];
        // These words each belong to a single client and must lie in that client's label; this
        // catches two addresses that changed places.
        if (firstWords.contains(word.text))
            QCOMPARE(firstWords.indexOf(word.text), inside);
    }
    // The name, street and town of each ordinary label came out whole.
    QCOMPARE(wordsPerLabel.at(0), 7);
    QCOMPARE(wordsPerLabel.at(1), 7);
    QCOMPARE(wordsPerLabel.at(3), 7);
    // The overlong one: only as much as the label holds, and something of it.
    QVERIFY2(wordsPerLabel.at(2) > 20, qPrintable(QString::number(wordsPerLabel.at(2))));
    // The name alone has 80 words, so fewer than that in the label proves the cut.
    QVERIFY(wordsPerLabel.at(2) < 80);
}

void TestPostalOffice::fullSheetsMakeNoBlankPage_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("sheets");

    QTest::newRow("3x7, one sheet") << "3x7" << 1;
    QTest::newRow("3x8, two sheets") << "3x8" << 2;
    // Eleven rows of 27 mm make exactly 297 mm, the height of the page. No room is left below the
    // labels, so the smallest thing after them would start a blank page.
    QTest::newRow("as high as the page") << "2x11:105x27" << 2;
}

void TestPostalOffice::fullSheetsMakeNoBlankPage()
{
    QFETCH(QString, format);
    QFETCH(int, sheets);

    QString error;
    const LabelFormat sheet = *LabelFormat::parse(format, error);
    QList<ClientRecordData> clients;
    // Fills the sheets to the last label: 3x8 on two sheets takes 48 clients. Their codes differ,
    // since clients with the same code would share a label and leave places empty.
    for (int i = 1; i <= sheets * sheet.labelsPerSheet(); ++i)
        clients.append(client(QString::number(i), QStringLiteral("Cliente%1").arg(i)));
    const QString odt = m_dir.filePath(QStringLiteral("piene.odt"));
    PostalRun::labels(clients, sheet, 0).document.save(odt);

    QList<Page> pages;
    QList<Word> words;
    QVERIFY(wordsOf(odt, pages, words));
    QCOMPARE(pages.size(), sheets);
    // The last label of the last sheet is where it belongs.
    const auto last = std::find_if(words.cbegin(), words.cend(),
        [&](const Word &word) { return word.text == QStringLiteral("Cliente%1").arg(clients.size()); });
    // Checked before last is used; a missing word would leave it pointing past the end.
    QVERIFY(last != words.cend());
    QCOMPARE(last->page, sheets);
    QVERIFY(withTolerance(sheet.labelRect(sheet.labelsPerSheet() - 1)).contains(last->rect));
}

void TestPostalOffice::labelsWhereTheSheetHasThem_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QPointF>("offset");

    // Avery L7160 and L7163 as glabels-data has them: gaps between the
    // columns, margins of their own.
    QTest::newRow("3x7 with gaps (L7160)") << "3x7:63,99x38,1:7,48x15,49:66,04x38,1" << QPointF();
    // The pitch of 103.01 mm against a width of 99.1 leaves a gap of 3.91 mm. The second column
    // starts at 3.35 + 103.01 = 106.36 mm.
    QTest::newRow("2x7 with gaps (L7163)") << "2x7:99,1x38,1:3,35x15,17:103,01x38,1" << QPointF();
    QTest::newRow("3x8 edge to edge") << "3x8" << QPointF();
    // X is positive to the right and Y downwards, so this moves the print 2 mm right and 1.5 mm
    // up.
    QTest::newRow("3x7 with gaps, printer offset")
        << "3x7:63,99x38,1:7,48x15,49:66,04x38,1" << QPointF(2, -1.5);
}

void TestPostalOffice::labelsWhereTheSheetHasThem()
{
    QFETCH(QString, sheet);
    QFETCH(QPointF, offset);

    QString error;
    const std::optional<LabelFormat> format = LabelFormat::parse(sheet, error);
    // The parser's own message explains a failure, and the check must come before format is used.
    QVERIFY2(format, qPrintable(error));
    // One line a label, so that its place says where the label is.
    QList<ClientRecordData> clients;
    for (int i = 0; i < format->labelsPerSheet(); ++i) {
        ClientRecordData record;
        record.ID = QString::number(i + 1);
        // Names count from 0, the way labelRect does, so the number in a word leads straight to
        // its label.
        record.RagioneSociale = QStringLiteral("Cliente%1").arg(i);
        clients.append(record);
    }
    const QString odt = m_dir.filePath(QStringLiteral("foglio.odt"));
    PostalRun::labels(clients, *format, 0, { true, offset }).document.save(odt);
    QList<Page> pages;
    QList<Word> words;
    QVERIFY(wordsOf(odt, pages, words));
    QCOMPARE(pages.size(), 1);
    // One word for each label: none lost, split in two or printed twice.
    QCOMPARE(words.size(), format->labelsPerSheet());

    // Each name starts 4 mm inside its label's left edge, at the same
    // height in every label of a row, each row a pitch below the one
    // above, the line in the middle of the label: all as the sheet (moved
    // by the offset) has them, to 0.3 mm.
    constexpr double tolerance = 0.3;
    // Taken from the first word and then expected of all the others. The test needs no fixed
    // distance from the top, just the same one in every label.
    std::optional<double> fromTop;
    for (const Word &word : std::as_const(words)) {
        // "Cliente" has seven letters, so mid(7) of "Cliente12" is "12".
        const int index = word.text.mid(7).toInt();
        // The offset moves the print and not the sheet, so the expected place is the label's own
        // moved by the same amount.
        const QRectF label = format->labelRect(index).translated(offset);
        QVERIFY2(qAbs(word.rect.left() - (label.left() + 4)) <= tolerance,
            qPrintable(QStringLiteral("%1 at x %2 mm, its label at %3 mm")
                           .arg(word.text)
                           .arg(word.rect.left())
                           .arg(label.left())));
        if (!fromTop)
            fromTop = word.rect.top() - label.top();
        QVERIFY2(qAbs(word.rect.top() - label.top() - *fromTop) <= tolerance,
            qPrintable(QStringLiteral("%1 at y %2 mm, its label at %3 mm")
                           .arg(word.text)
                           .arg(word.rect.top())
                           .arg(label.top())));
        // Measured on the box of the word and allowed 1 mm, more than the two checks above.
        QVERIFY2(qAbs(word.rect.center().y() - label.center().y()) <= 1,
            qPrintable(QStringLiteral("%1 not in the middle of its label").arg(word.text)));
    }
}

void TestPostalOffice::envelopeAddressInTheWindow_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QPointF>("offset");

    QTest::newRow("DL, window on the right") << "DL"
                                             << "right" << QPointF();
    QTest::newRow("C5/6, window on the left, offset") << "C5/6"
                                                      << "left" << QPointF(-1, 1.5);
}

void TestPostalOffice::envelopeAddressInTheWindow()
{
    QFETCH(QString, size);
    QFETCH(QString, window);
    QFETCH(QPointF, offset);

    QString error;
    EnvelopeFormat format = *EnvelopeFormat::parse(size, error);
    // An empty answer means that the window was placed. The call also sets format.window, so it
    // has to come before the run is made.
    QCOMPARE(format.placeWindow(window), QString());
    const PostalRun run = PostalRun::envelopes(
        { client(QStringLiteral("1"), QStringLiteral("Alfa Impianti S.p.A.")) }, format,
        { QStringLiteral("Officina Verdi"), QStringLiteral("Via Emilia 5"), QStringLiteral("40139 Bologna") },
        { true, offset });
    const QString odt = m_dir.filePath(QStringLiteral("buste.odt"));
    run.document.save(odt);

    QList<Page> pages;
    QList<Word> words;
    QVERIFY(wordsOf(odt, pages, words));
    QCOMPARE(pages.size(), 1);
    // The page is as large as the envelope itself, not an A4 sheet with the envelope drawn on it.
    QVERIFY(qAbs(pages.first().widthMm - format.widthMm) < 0.5
        && qAbs(pages.first().heightMm - format.heightMm) < 0.5);
    const QStringList sender { "Officina", "Verdi", "Via", "Emilia", "5", "40139", "Bologna" };
    // Capitals are on, and they change the town alone: the client's Bologna becomes BOLOGNA, while
    // the names and the sender's Bologna stay as written.
    const QStringList address { "Alfa", "Impianti", "S.p.A.", "Via", "Roma", "1", "40100", "BOLOGNA", "BO" };
    // The address keeps clear of the window's edges.
    const QRectF inside = format.window.translated(offset).adjusted(3, 2, -3, -2);
    QStringList inWindow;
    QStringList atTopLeft;
    // Sorts the words by place, the window first. A word in neither place fails at once and is
    // named.
    for (const Word &word : std::as_const(words)) {
        if (inside.contains(word.rect))
            inWindow.append(word.text);
        else if (withTolerance(format.sender.translated(offset)).contains(word.rect))
            atTopLeft.append(word.text);
        else
            QFAIL(qPrintable(
                QStringLiteral("\"%1\" outside the window and the sender's place").arg(word.text)));
    }
    // Compared as lists, so a missing word or a changed order fails as well as a misplaced one.
    QCOMPARE(inWindow, address);
    QCOMPARE(atTopLeft, sender);
    // No line round the address, nor round the sender.
    QVERIFY(!strokesALine(odt));
}

// Reads the PDF that wordsOf left beside the document, so wordsOf has to run first for the same
// path. When qpdf fails or its output cannot be opened the answer is true: the caller expects
// false, and its check then fails instead of passing on a PDF nobody could read.
bool TestPostalOffice::strokesALine(const QString &odtPath)
{
    const QString pdf = odtPath.chopped(4) + QStringLiteral(".pdf");
    const QString qdf = odtPath.chopped(4) + QStringLiteral("-qdf.pdf");
    QProcess qpdf;
    // --qdf writes the content streams uncompressed, one of the things that let the operators be
    // found as plain text.
    qpdf.start(QStringLiteral("qpdf"),
        { QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, qdf });
    if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0) {
        qWarning("qpdf failed on %s", qPrintable(pdf));
        return true;
    }
    QFile file(qdf);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // Stroking operators end a line of a content stream: S, s, B, b (and
    // their starred forms).
    static const QRegularExpression stroke(
        QStringLiteral("(^|\\s)(S|s|B\\*?|b\\*?)$"), QRegularExpression::MultilineOption);
    // Latin-1 gives one character for each byte, so binary parts of the file cannot upset the
    // reading. In multiline mode the $ matches at the end of each line, so a line such as "10 0 l
    // S" counts as a stroke.
    return stroke.match(QString::fromLatin1(file.readAll())).hasMatch();
}

QTEST_GUILESS_MAIN(TestPostalOffice)
#include "tst_postal_office.moc"
