// Labels and envelopes as documents, without the office: the address
// block, the sheet formats, where each label goes, and text that must fit.
#include "merge/post/AddressBlock.h"
#include "merge/post/LabelCatalogue.h"
#include "merge/post/PostalRun.h"

#include <QTemporaryDir>
#include <QTest>

// Turns client records into label sheets and envelopes and checks the resulting boxes in
// millimetres, page by page. Qt Test calls the slots by name: a slot ending in _data fills a
// table, and the slot without that ending runs once per row. Most cases parse a format text first,
// hand it with some records to PostalRun::labels or PostalRun::envelopes, and then read the boxes
// of the returned document and the lists of what was incomplete or cut. The slots share no fields,
// so they do not depend on running in a given order.
class TestPostalRun : public QObject
{
    Q_OBJECT

private slots:
    void addressBlock_data();
    void addressBlock();
    void labelFormat_data();
    void labelFormat();
    void catalogueSheets_data();
    void catalogueSheets();
    void withoutTheCatalogue();
    void labelsFollowTheSheet();
    void longTextWrapsShrinksThenCuts_data();
    void longTextWrapsShrinksThenCuts();
    void envelopeAddressInItsWindow_data();
    void envelopeAddressInItsWindow();
    void envelopeMistakes_data();
    void envelopeMistakes();
    void senderTooLongIsShrunkThenCut();
    void offsetMovesEverything();
};

namespace {

// The defaults make a complete address, so a case that needs a gap blanks a field on the returned
// record and the rest stays valid.
ClientRecordData client(
    const QString &id, const QString &name, const QString &street = QStringLiteral("Via Roma 1"))
{
    ClientRecordData record;
    record.ID = id;
    record.RagioneSociale = name;
    record.Indirizzo = street;
    record.Cap = QStringLiteral("40100");
    record.Citta = QStringLiteral("Bologna");
    record.Provincia = QStringLiteral("BO");
    return record;
}

} // namespace

void TestPostalRun::addressBlock_data()
{
    QTest::addColumn<ClientRecordData>("record");
    QTest::addColumn<bool>("capitals");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("incomplete");

    // Capitals reach the town but leave the company name and street as typed. The next row has the
    // same record with the flag off, so the two differ in the last line alone.
    QTest::newRow("full") << client(QStringLiteral("1"), QStringLiteral("Rossi S.r.l.")) << true
                          << QStringList { "Rossi S.r.l.", "Via Roma 1", "40100 BOLOGNA BO" } << "";
    QTest::newRow("capitals off") << client(QStringLiteral("1"), QStringLiteral("Rossi S.r.l.")) << false
                                  << QStringList { "Rossi S.r.l.", "Via Roma 1", "40100 Bologna BO" } << "";
    // Blanks at the ends and runs of blanks inside are collapsed, and a province made of blanks
    // counts as missing. The town line must then end at BOLOGNA, with no trailing space.
    ClientRecordData noProvince = client(QStringLiteral("2"), QStringLiteral("  Bianchi   Mario "));
    noProvince.Provincia = QStringLiteral("  ");
    QTest::newRow("no province") << noProvince << true
                                 << QStringList { "Bianchi Mario", "Via Roma 1", "40100 BOLOGNA" }
                                 << "manca la provincia";
    // A street of one blank gives no line at all, and without a postcode the town opens its line
    // with no leading space. The missing parts are joined after a single "manca".
    ClientRecordData noPostcode = client(QStringLiteral("3"), QStringLiteral("Verdi"), QStringLiteral(" "));
    noPostcode.Cap.clear();
    QTest::newRow("no postcode, no street")
        << noPostcode << true << QStringList { "Verdi", "BOLOGNA BO" } << "manca l'indirizzo, il CAP";
    // AddressBlock::lines knows nothing of label widths, so it must return the name as one line.
    // Breaking it up comes later, when the text is fitted to a box.
    const QString longName
        = QStringLiteral("Società Cooperativa Agricola fra i Produttori Riuniti dell'Appennino");
    QTest::newRow("long name, kept whole for the wrapping")
        << client(QStringLiteral("4"), longName) << true
        << QStringList { longName, "Via Roma 1", "40100 BOLOGNA BO" } << "";
    // Upper-casing must cope with accents (forlì becomes FORLÌ) and also covers the province,
    // while the name and street keep their lower case. The run of blanks inside the town is
    // squeezed too.
    ClientRecordData lower
        = client(QStringLiteral("5"), QStringLiteral("caffè sùbito"), QStringLiteral("via dei mille 3"));
    lower.Cap = QStringLiteral("73100");
    lower.Citta = QStringLiteral("forlì  di   sopra");
    lower.Provincia = QStringLiteral("fc");
    QTest::newRow("lower-case input")
        << lower << true << QStringList { "caffè sùbito", "via dei mille 3", "73100 FORLÌ DI SOPRA FC" }
        << "";
    // An empty record gives an empty list, not a list of empty lines. The missing name is not
    // among the parts reported.
    QTest::newRow("nothing") << ClientRecordData() << true << QStringList()
                             << "manca l'indirizzo, il CAP, la località, la provincia";
}

void TestPostalRun::addressBlock()
{
    QFETCH(ClientRecordData, record);
    QFETCH(bool, capitals);
    QFETCH(QStringList, lines);
    QFETCH(QString, incomplete);
    QCOMPARE(AddressBlock::lines(record, capitals), lines);
    QCOMPARE(AddressBlock::incompleteness(record), incomplete);
    // Listed, and still given its label.
    QString error;
    // The dereference relies on 3x8 being a shape that parse accepts; an empty optional here would
    // be undefined behaviour. One label is expected even for the record with no lines at all.
    const PostalRun run = PostalRun::labels({ record }, *LabelFormat::parse(QStringLiteral("3x8"), error), 0);
    QCOMPARE(run.count, 1);
    QCOMPARE(run.incomplete.size(), incomplete.isEmpty() ? 0 : 1);
}

void TestPostalRun::labelFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QRectF>("first"); // the first label
    QTest::addColumn<QPointF>("second"); // where the label after it and the one below it start
    // Matched as the start of the message, so a row may give just its opening words. Rows with an
    // error leave the numbers at zero, because the test returns before reading them.
    QTest::addColumn<QString>("error");

    // Edge to edge, centred.
    QTest::newRow("3x7") << "3x7" << 3 << 7 << QRectF(0, 0.45, 70, 42.3) << QPointF(70, 42.75) << "";
    // Three labels of 70 mm fill the 210 mm width. Eight of 37 mm take 296 of the 297 mm height,
    // and half of the 1 mm left over gives the top margin of 0.5. The capital X must be accepted
    // as well.
    QTest::newRow("3x8") << "3X8" << 3 << 8 << QRectF(0, 0.5, 70, 37) << QPointF(70, 37.5) << "";
    // Not edge to edge: as Avery L7163 (9.5 and 43 pt from the corner,
    // 292 pt apart).
    QTest::newRow("2x7") << "2x7" << 2 << 7 << QRectF(9.5 * 25.4 / 72, 43 * 25.4 / 72, 99.1, 38.1)
                         << QPointF(301.5 * 25.4 / 72, 43 * 25.4 / 72 + 38.1) << "";
    // Blanks around the text are ignored. Two labels of 105 mm fill the width, and the top margin
    // is again 0.5 mm.
    QTest::newRow("2x8") << " 2x8 " << 2 << 8 << QRectF(0, 0.5, 105, 37) << QPointF(105, 37.5) << "";
    // Decimal comma and decimal point may be mixed in one text. Without a given start the block is
    // centred: (210 - 4 x 48.5) / 2 = 8 and (297 - 10 x 25.4) / 2 = 21.5.
    QTest::newRow("custom, comma") << "4x10:48,5x25.4" << 4 << 10 << QRectF(8, 21.5, 48.5, 25.4)
                                   << QPointF(56.5, 46.9) << "";
    // With the first label's place and the pitch: gaps between labels.
    QTest::newRow("custom with gaps") << "3x7:63,5x38,1:7,5x15,5:66x38,1" << 3 << 7
                                      << QRectF(7.5, 15.5, 63.5, 38.1) << QPointF(73.5, 53.6) << "";
    // Columns and rows without a size are accepted just for the known shapes; others need the size
    // after a colon.
    QTest::newRow("unknown") << "5x13" << 0 << 0 << QRectF() << QPointF()
                             << "Formato di etichette non valido: \"5x13\"";
    // 3 x 71 = 213 mm, which is 3 mm more than the sheet is wide.
    QTest::newRow("too wide") << "3x8:71x37" << 0 << 0 << QRectF() << QPointF()
                              << "3x8 etichette di 71 x 37 mm non stanno su un foglio A4";
    // The labels alone would fit, at 190.5 mm. With the start and pitch counted, the last one ends
    // at 10 + 2 x 70 + 63.5 = 213.5 mm, so the check has to use the real right edge.
    QTest::newRow("gaps push it off the sheet") << "3x7:63,5x38,1:10x15,5:70x38,1" << 0 << 0 << QRectF()
                                                << QPointF() << "3x7 etichette di 63,5 x 38,1 mm non stanno";
    // The last label ends at 7.5 + 2 x 60 + 63.5 = 191 mm, well inside the sheet. What is refused
    // is a pitch of 60 mm, smaller than the 63.5 mm width.
    QTest::newRow("overlapping") << "3x7:63,5x38,1:7,5x15,5:60x38,1" << 0 << 0 << QRectF() << QPointF()
                                 << "Etichette di 63,5 x 38,1 mm sovrapposte";
    // The whole block, 200 x 270 mm, fits on the sheet, so the size of the single label is what
    // fails here.
    QTest::newRow("too small") << "10x30:20x9" << 0 << 0 << QRectF() << QPointF()
                               << "Etichette troppo piccole: 20 x 9 mm";
    // Zero rows is reported as an invalid format, quoting the text, and not as a matter of size.
    QTest::newRow("no rows") << "3x0:70x37" << 0 << 0 << QRectF() << QPointF()
                             << "Formato di etichette non valido: \"3x0:70x37\"";
}

void TestPostalRun::labelFormat()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QRectF, first);
    QFETCH(QPointF, second);
    QFETCH(QString, error);

    QString problem;
    // Shapes of their own need no catalogue.
    const std::optional<LabelFormat> format = LabelFormat::parse(text, problem, LabelCatalogue());
    // The result and the message must agree: a format comes with an empty message, and a refusal
    // comes with a text that explains it.
    QCOMPARE(format.has_value(), error.isEmpty());
    QVERIFY2(error.isEmpty() ? problem.isEmpty() : problem.startsWith(error), qPrintable(problem));
    if (!format)
        return;
    QCOMPARE(format->columns, columns);
    QCOMPARE(format->rows, rows);
    // Millimetres worked out from points or decimals are not exact in binary, so positions are
    // compared within a thousandth of a millimetre. Sizes are packed into a QPointF below to go
    // through the same check.
    const auto near = [](const QPointF &a, const QPointF &b) { return (a - b).manhattanLength() < 0.001; };
    QVERIFY(near(format->labelRect(0).topLeft(), first.topLeft()));
    QVERIFY(near(QPointF(format->labelRect(0).width(), format->labelRect(0).height()),
        QPointF(first.width(), first.height())));
    // Labels are numbered along the row first, from 0. Number 1 is therefore the right-hand
    // neighbour and number "columns" starts the second row: on 3x8, label 1 starts at x = 70 and
    // label 3 at y = 37.5.
    QVERIFY(near(QPointF(format->labelRect(1).left(), format->labelRect(columns).top()), second));
}

void TestPostalRun::catalogueSheets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    QTest::newRow("brand and part") << "Avery L7160"
                                    << "Avery L7160"
                                    << "";
    // The brand may be left out and case does not matter, but the format must still carry the full
    // name.
    QTest::newRow("part alone, any case") << "l7160"
                                          << "Avery L7160"
                                          << "";
    QTest::newRow("equivalent of another part") << "J8160"
                                                << "Avery J8160"
                                                << "";
    QTest::newRow("another brand's part") << "Herma 4677"
                                          << "Herma 4677"
                                          << "";
    QTest::newRow("unknown") << "Avery X9999"
                             << ""
                             << "Foglio di etichette sconosciuto: \"Avery X9999\"";
}

void TestPostalRun::catalogueSheets()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, error);

    // This catalogue is read from the machine running the test, so its content is not under the
    // test's control.
    const LabelCatalogue catalogue = LabelCatalogue::load(LabelCatalogue::installedFolder());
    if (catalogue.isEmpty()) {
        // Skipping would hide a build machine set up without the package, so there the absence is
        // a failure. Both macros leave the function, and nothing below runs with an empty
        // catalogue.
        if (qgetenv("CI") == "true")
            QFAIL("the label catalogue (glabels-data) is missing");
        QSKIP("the label catalogue (glabels-data) is not installed");
    }
    QString problem;
    const std::optional<LabelFormat> format = LabelFormat::parse(text, problem, catalogue);
    QVERIFY2(error.isEmpty() ? problem.isEmpty() : problem.startsWith(error), qPrintable(problem));
    if (!format)
        return;
    QCOMPARE(format->name, name);
    // Matches the L7160 and J8160 rows, which share one geometry. For the Herma sheet the name is
    // the sole thing compared.
    if (name.endsWith(QLatin1String("160"))) {
        // L7160 and its equals, as glabels-data gives them in points: 3x7,
        // 181.4 x 108 pt, first at 21.2, 43.9 pt, 187.2 x 108 pt apart.
        constexpr double mm = 25.4 / 72;
        QCOMPARE(format->columns, 3);
        QCOMPARE(format->rows, 7);
        QVERIFY(qAbs(format->widthMm - 181.4 * mm) < 0.001 && qAbs(format->heightMm - 108 * mm) < 0.001);
        // With three columns, label 4 is the middle one of the second row, one pitch right and one
        // pitch down from the first. Its corner is at about 73.52 and 53.59 mm, so a wrong start
        // or pitch in either direction shows.
        QVERIFY(qAbs(format->labelRect(4).left() - (21.2 + 187.2) * mm) < 0.001);
        QVERIFY(qAbs(format->labelRect(4).top() - (43.9 + 108) * mm) < 0.001);
    }
}

void TestPostalRun::withoutTheCatalogue()
{
    // A part number says what is missing; the shapes still work.
    QTemporaryDir empty;
    // Loading from a folder with nothing in it must give an empty catalogue, as on a machine
    // without the package.
    const LabelCatalogue none = LabelCatalogue::load(empty.path());
    QVERIFY(none.isEmpty());
    QString problem;
    QVERIFY(!LabelFormat::parse(QStringLiteral("L7160"), problem, none));
    QVERIFY2(
        problem.contains(QStringLiteral("il catalogo dei fogli non è installato (pacchetto glabels-data")),
        qPrintable(problem));
    // The message from the refused part number is still in "problem", so these two calls are
    // judged by their result alone.
    QVERIFY(LabelFormat::parse(QStringLiteral("3x8"), problem, none));
    QVERIFY(LabelFormat::parse(QStringLiteral("3x7:63,5x38,1:7,5x15,5:66x38,1"), problem, none));
}

void TestPostalRun::labelsFollowTheSheet()
{
    QString error;
    const LabelFormat format = *LabelFormat::parse(QStringLiteral("3x8"), error);
    // On a sheet of 24, skipping 23 leaves one usable place, while 24 would leave the first sheet
    // blank. An empty string means the number is accepted.
    QCOMPARE(PostalRun::skipProblem(format, 23), QString());
    QCOMPARE(PostalRun::skipProblem(format, 24),
        QStringLiteral("Etichette da saltare: da 0 a 23 su un foglio di 24"));
    QVERIFY(!PostalRun::skipProblem(format, -1).isEmpty());

    // 24 clients, client 5 twice (two maintenance rows), 22 labels left on
    // the first sheet: two clients go to the second.
    QList<ClientRecordData> clients;
    for (int i = 1; i <= 24; ++i)
        clients.append(client(QString::number(i), QStringLiteral("Cliente %1").arg(i)));
    // Client 5 returns as "05", two places after the first. Codes are compared without the leading
    // zero, so the 25 records give 24 labels.
    clients.insert(6, client(QStringLiteral("05"), QStringLiteral("Cliente 5")));
    const PostalRun run = PostalRun::labels(clients, format, 2);
    QCOMPARE(run.count, 24);
    QVERIFY(run.cut.isEmpty());
    const QList<PostDocument::Box> &boxes = run.document.boxes();
    QCOMPARE(boxes.size(), 24);
    QCOMPARE(run.document.pageCount(), 2);
    // The first label is the third of the sheet: top right.
    QCOMPARE(boxes.first().page, 1);
    // Two places are skipped, so the first label falls in column 2, between 2 x 70 = 140 and 210
    // mm. Pages are counted from 1.
    QVERIFY(boxes.first().rect.left() >= 140 && boxes.first().rect.right() <= 210);
    QVERIFY(boxes.first().rect.top() >= 0.5 && boxes.first().rect.bottom() <= 37.5);
    QCOMPARE(boxes.first().text.lines.first(), QStringLiteral("Cliente 1"));
    // Box 21 sits at place 2 + 21 = 23, the last on the sheet, and box 22 starts page 2 at its top
    // left. The skip applies to the first sheet alone. Box 22 holding client 23 also shows that
    // the repeated client used no place.
    QCOMPARE(boxes.at(21).page, 1);
    QCOMPARE(boxes.at(22).page, 2);
    QCOMPARE(boxes.at(22).text.lines.first(), QStringLiteral("Cliente 23"));
    QVERIFY(boxes.at(22).rect.left() < 70 && boxes.at(22).rect.top() < 37.5);
    // Short addresses stay at 11 pt, the size a label starts from before any shrinking.
    for (const PostDocument::Box &box : boxes)
        QCOMPARE(box.text.pointSize, 11.0);
}

void TestPostalRun::longTextWrapsShrinksThenCuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("cut");

    QTest::newRow("fits") << "Rossi S.r.l." << false << false;
    QTest::newRow("wraps, same size") << "Società Cooperativa Agricola Produttori Riuniti" << false << false;
    QTest::newRow("shrinks") << QStringLiteral("Società Cooperativa Agricola Produttori Riuniti ").repeated(4)
                             << true << false;
    // With no blank to break at, the word has to be split between lines. The row expects nothing
    // lost, which the comparison of the joined lines checks.
    QTest::newRow("one long word") << QString(80, QLatin1Char('W')) << true << false;
    // Six lines at most, however small the text.
    QTest::newRow("more than six lines") << QStringLiteral("Consorzio ").repeated(21) << true << true;
    QTest::newRow("cut") << QStringLiteral("Consorzio ").repeated(80) << true << true;
}

void TestPostalRun::longTextWrapsShrinksThenCuts()
{
    QFETCH(QString, name);
    QFETCH(bool, shrunk);
    QFETCH(bool, cut);

    QString error;
    const LabelFormat format = *LabelFormat::parse(QStringLiteral("3x8"), error);
    const PostalRun run = PostalRun::labels({ client(QStringLiteral("7"), name) }, format, 0);
    const PostDocument::Box &box = run.document.boxes().first();
    QCOMPARE(box.text.pointSize < 11, shrunk);
    QCOMPARE(box.text.cut, cut);
    // The report names the client by the tidied name and the code. simplified() matters because
    // the repeated names above end in a blank.
    QCOMPARE(run.cut,
        cut ? QStringList { QStringLiteral("%1 (codice 7)").arg(name.simplified()) } : QStringList());
    // What is kept is inside the label, line by line and all together.
    for (const QString &line : box.text.lines)
        QVERIFY2(FittedText::widthMm(line, box.text.pointSize) <= box.rect.width(), qPrintable(line));
    // The line height is in points and the box in millimetres, hence 25.4 / 72. Width alone would
    // not show lines running out at the bottom.
    QVERIFY(box.text.lines.size() * box.text.lineHeightPt * 25.4 / 72 <= box.rect.height());
    QVERIFY(box.text.lines.size() <= AddressBlock::maxLines);
    QVERIFY(
        box.rect.right() <= format.labelRect(0).right() && box.rect.bottom() <= format.labelRect(0).bottom());
    // Line breaks swallow blanks, so both sides are compared without them: no letter may be lost
    // or repeated. Where text was cut, the size must already be down to 6 pt, since shrinking
    // comes before cutting.
    if (!cut)
        QCOMPARE(box.text.lines.join(QString()).remove(QLatin1Char(' ')),
            QString(name + QStringLiteral("Via Roma 140100 BOLOGNA BO")).remove(QLatin1Char(' ')));
    else
        QCOMPARE(box.text.pointSize, 6.0);
}

void TestPostalRun::envelopeAddressInItsWindow_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSizeF>("envelope");
    QTest::addColumn<QPointF>("windowAt");

    // An empty window text keeps the default place, on the right. The window is 90 x 45 mm, 20 mm
    // from the side and 15 mm from the bottom: 220 - 90 - 20 = 110 and 110 - 45 - 15 = 50.
    QTest::newRow("DL") << "dl"
                        << "" << QSizeF(220, 110) << QPointF(110, 50);
    QTest::newRow("C5/6, window on the left") << "C5/6"
                                              << "left" << QSizeF(229, 114) << QPointF(20, 54);
    QTest::newRow("C6") << "c6"
                        << "right" << QSizeF(162, 114) << QPointF(52, 54);
    // A placed window is given as left and top in millimetres. The comma separates the two
    // numbers, so decimals take a point here.
    QTest::newRow("C5, window placed") << "C5"
                                       << "30.5,80" << QSizeF(229, 162) << QPointF(30.5, 80);
    QTest::newRow("C4") << "C4"
                        << "" << QSizeF(324, 229) << QPointF(214, 169);
}

void TestPostalRun::envelopeAddressInItsWindow()
{
    QFETCH(QString, size);
    QFETCH(QString, window);
    QFETCH(QSizeF, envelope);
    QFETCH(QPointF, windowAt);

    QString error;
    std::optional<EnvelopeFormat> format = EnvelopeFormat::parse(size, error);
    QVERIFY(format);
    // placeWindow changes the format itself and returns the problem as text, empty when the window
    // was accepted.
    if (!window.isEmpty())
        QCOMPARE(format->placeWindow(window), QString());
    QCOMPARE(QSizeF(format->widthMm, format->heightMm), envelope);
    QCOMPARE(format->window, QRectF(windowAt, QSizeF(90, 45)));
    QVERIFY(!format->window.intersects(format->sender));

    // The empty middle line must be dropped from the sender, not printed as a gap.
    const QStringList sender { QStringLiteral("Officina Verdi"), QString(), QStringLiteral("Via Emilia 5") };
    // The third record repeats code 1, so it adds no envelope.
    const PostalRun run = PostalRun::envelopes({ client(QStringLiteral("1"), QStringLiteral("Rossi")),
                                                   client(QStringLiteral("2"), QStringLiteral("Bianchi")),
                                                   client(QStringLiteral("1"), QStringLiteral("Rossi")) },
        *format, sender);
    QCOMPARE(run.count, 2);
    QVERIFY(!run.senderCut);
    const QList<PostDocument::Box> &boxes = run.document.boxes();
    // Each envelope has two boxes, the sender first and then the address. Box 3 is therefore the
    // address on the second page.
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes.at(0).text.lines, (QStringList { "Officina Verdi", "Via Emilia 5" }));
    QVERIFY(format->sender.contains(boxes.at(0).rect));
    QCOMPARE(boxes.at(3).page, 2);
    QCOMPARE(boxes.at(3).text.lines.first(), QStringLiteral("Bianchi"));
    // Inside the window, with room all round.
    QVERIFY(format->window.adjusted(3, 3, -3, -3).contains(boxes.at(3).rect));
}

void TestPostalRun::envelopeMistakes_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("error");

    QTest::newRow("size") << "C7"
                          << ""
                          << "Formato di busta non valido: \"C7\" (ammessi: DL, C5/6, C6, C5, C4)";
    QTest::newRow("window side") << "DL"
                                 << "centre"
                                 << "Finestra della busta non valida: \"centre\" (ammessi: left, right";
    // The right edge would be at 100 + 90 = 190 mm on an envelope 162 mm wide. The bottom edge, at
    // 95 of 114 mm, is fine.
    QTest::newRow("window off the envelope")
        << "C6"
        << "100,50"
        << "La finestra di 90 x 45 mm a 100,50 mm esce dalla busta C6 (162 x 114 mm)";
    // This window lies wholly inside the DL envelope, so the overlap with the sender's area is
    // what refuses it.
    QTest::newRow("window over the sender") << "DL"
                                            << "20,20"
                                            << "La finestra a 20,20 mm copre il mittente";
}

void TestPostalRun::envelopeMistakes()
{
    QFETCH(QString, size);
    QFETCH(QString, window);
    QFETCH(QString, error);

    QString problem;
    std::optional<EnvelopeFormat> format = EnvelopeFormat::parse(size, problem);
    // A bad size leaves no format, and the message from parse is the one checked. With a good
    // size, the answer about the window replaces it.
    if (format)
        problem = format->placeWindow(window);
    QVERIFY2(problem.startsWith(error), qPrintable(problem));
}

void TestPostalRun::senderTooLongIsShrunkThenCut()
{
    QString error;
    const EnvelopeFormat format = *EnvelopeFormat::parse(QStringLiteral("DL"), error);
    // Seven lines at the largest size, once the first is wrapped.
    const QStringList fits { QStringLiteral("Officina Verdi di Verdi Giuseppe & C. S.n.c. Autoriparazioni"),
        QStringLiteral("Via Emilia Levante 125/B"), QStringLiteral("40139 Bologna BO"),
        QStringLiteral("Tel. 051 123456"), QStringLiteral("officina@verdi.it"),
        QStringLiteral("P. IVA 01234567890") };
    const PostalRun shrunk
        = PostalRun::envelopes({ client(QStringLiteral("1"), QStringLiteral("Rossi")) }, format, fits);
    QVERIFY(!shrunk.senderCut);
    // The six given lines already reach the limit, so the long first one may not stay wrapped. The
    // type gets smaller until it fits on one line.
    QVERIFY(shrunk.document.boxes().first().text.pointSize < 9);
    QCOMPARE(shrunk.document.boxes().first().text.lines.join(QLatin1Char(' ')), fits.join(QLatin1Char(' ')));

    // Twelve lines exceed the limit at whatever size, so here shrinking cannot help and the end is
    // dropped. The run and the sender's box must both say so.
    const PostalRun cut
        = PostalRun::envelopes({ client(QStringLiteral("1"), QStringLiteral("Rossi")) }, format, fits + fits);
    QVERIFY(cut.senderCut);
    const PostDocument::Box &sender = cut.document.boxes().first();
    QVERIFY(sender.text.cut);
    QVERIFY(sender.text.lines.size() <= AddressBlock::maxLines);
    QVERIFY(sender.text.lines.size() * sender.text.lineHeightPt * 25.4 / 72 <= format.sender.height());
}

void TestPostalRun::offsetMovesEverything()
{
    QString error;
    const LabelFormat sheet = *LabelFormat::parse(QStringLiteral("3x7:63,5x38,1:7,5x15,5:66x38,1"), error);
    QList<ClientRecordData> clients;
    // 21 clients fill the 3x7 sheet exactly, so every place on it is checked.
    for (int i = 1; i <= 21; ++i)
        clients.append(client(QString::number(i), QStringLiteral("Cliente %1").arg(i)));
    // Two millimetres to the right and 1.5 up, since y grows downwards. The different signs would
    // show swapped or inverted axes.
    const QPointF offset(2, -1.5);
    const PostalRun plain = PostalRun::labels(clients, sheet, 0);
    const PostalRun moved = PostalRun::labels(clients, sheet, 0, { true, offset });
    QCOMPARE(moved.document.boxes().size(), 21);
    // Comparing whole rectangles shows that sizes stay the same and that the shift does not add up
    // from one label to the next.
    for (int i = 0; i < 21; ++i)
        QCOMPARE(moved.document.boxes().at(i).rect, plain.document.boxes().at(i).rect.translated(offset));

    const EnvelopeFormat dl = *EnvelopeFormat::parse(QStringLiteral("DL"), error);
    const PostalRun envelope
        = PostalRun::envelopes(clients.mid(0, 1), dl, { QStringLiteral("Verdi") }, { true, offset });
    const PostalRun unmoved = PostalRun::envelopes(clients.mid(0, 1), dl, { QStringLiteral("Verdi") });
    // Box 0 is the sender and box 1 the address; both must move by the same offset.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(
            envelope.document.boxes().at(i).rect, unmoved.document.boxes().at(i).rect.translated(offset));
}

// This main creates a QCoreApplication, so fitting and measuring text has to work without a
// QGuiApplication. The include after it brings in the moc code that a Q_OBJECT class declared in a
// .cpp file needs.
QTEST_GUILESS_MAIN(TestPostalRun)
#include "tst_postal_run.moc"
