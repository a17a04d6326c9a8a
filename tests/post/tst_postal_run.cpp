// Labels and envelopes as documents, without the office: the address
// block, the sheet formats, where each label goes, and text that must fit.
#include "merge/post/AddressBlock.h"
#include "merge/post/PostalRun.h"

#include <QTest>

// The tests go from the parts to the whole: first the lines of an address and the parsing of label
// sizes, then complete runs from PostalRun whose boxes are inspected directly. A box carries its
// page, its rectangle in millimetres and the fitted text, so position, type size and cutting can
// be checked without making a PDF. The tests share no state; each parses its own format and builds
// its own clients.
class TestPostalRun : public QObject
{
    Q_OBJECT

private slots:
    void addressBlock_data();
    void addressBlock();
    void labelFormat_data();
    void labelFormat();
    void labelsFollowTheSheet();
    void longTextWrapsShrinksThenCuts_data();
    void longTextWrapsShrinksThenCuts();
    void envelopeAddressInItsWindow_data();
    void envelopeAddressInItsWindow();
};

namespace {

// A complete record with a fixed town. The street can be replaced, which the address test uses to
// pass a blank one.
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
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("whole") << client(QStringLiteral("1"), QStringLiteral("Rossi S.r.l."))
                           << QStringList { "Rossi S.r.l.", "Via Roma 1", "40100 Bologna (BO)" };
    // Extra spaces around and inside the name must shrink to single ones, and a street made only
    // of spaces must count as empty and leave no blank line.
    ClientRecordData noStreet
        = client(QStringLiteral("2"), QStringLiteral("  Bianchi   Mario "), QStringLiteral("  "));
    // Without the province its brackets must go too: "40100 Bologna", not "40100 Bologna ()".
    noStreet.Provincia.clear();
    QTest::newRow("empty lines and province dropped")
        << noStreet << QStringList { "Bianchi Mario", "40100 Bologna" };
    // With no postcode the town must not start with the space that would separate them.
    ClientRecordData townOnly;
    townOnly.Citta = QStringLiteral("Èze");
    QTest::newRow("town only") << townOnly << QStringList { "Èze" };
    // An empty record gives an empty list, not a list with one empty line.
    QTest::newRow("nothing") << ClientRecordData() << QStringList();
}

void TestPostalRun::addressBlock()
{
    QFETCH(ClientRecordData, record);
    QFETCH(QStringList, lines);
    QCOMPARE(AddressBlock::lines(record), lines);
}

// The rows with an error carry zeros for the measures; labelFormat() returns before it would
// compare them.
void TestPostalRun::labelFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("error");

    // Seven rows of 42.3 mm take 296.1 of the page's 297 mm.
    QTest::newRow("3x7") << "3x7" << 3 << 7 << 70.0 << 42.3 << "";
    // A capital X is accepted. Three labels of 70 mm fill the 210 mm exactly, so a sheet with no
    // side margin must be allowed.
    QTest::newRow("3x8") << "3X8" << 3 << 8 << 70.0 << 37.0 << "";
    QTest::newRow("2x7") << "2x7" << 2 << 7 << 99.1 << 38.1 << "";
    // Spaces around the text are ignored.
    QTest::newRow("2x8") << " 2x8 " << 2 << 8 << 105.0 << 37.0 << "";
    // A sheet of one's own is written columns x rows : width x height. Decimal comma and decimal
    // point both work, even in the same text.
    QTest::newRow("custom, comma") << "4x10:48,5x25.4" << 4 << 10 << 48.5 << 25.4 << "";
    // Without measures only a known layout will do, and 5x13 is not one.
    QTest::newRow("unknown") << "5x13" << 0 << 0 << 0.0 << 0.0 << "Formato di etichette non valido: \"5x13\"";
    // Three times 71 is 213 mm, 3 mm more than the page is wide.
    QTest::newRow("too wide") << "3x8:71x37" << 0 << 0 << 0.0 << 0.0
                              << "3x8 etichette di 71 x 37 mm non stanno su un foglio A4";
    // This one would fit, with 10 x 20 = 200 mm across and 30 x 9 = 270 mm down, so it is refused
    // for the size of the label alone.
    QTest::newRow("too small") << "10x30:20x9" << 0 << 0 << 0.0 << 0.0
                               << "Etichette troppo piccole: 20 x 9 mm";
    // Zero rows is an invalid format, not a sheet without labels.
    QTest::newRow("no rows") << "3x0:70x37" << 0 << 0 << 0.0 << 0.0
                             << "Formato di etichette non valido: \"3x0:70x37\"";
}

void TestPostalRun::labelFormat()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QString, error);

    QString problem;
    const std::optional<LabelFormat> format = LabelFormat::parse(text, problem);
    // A format must come back exactly when the row expects no error.
    QCOMPARE(format.has_value(), error.isEmpty());
    // On success the message must stay empty. On failure only its start is compared, so the
    // program may add an explanation after it.
    QVERIFY2(error.isEmpty() ? problem.isEmpty() : problem.startsWith(error), qPrintable(problem));
    if (!format)
        return;
    QCOMPARE(format->columns, columns);
    QCOMPARE(format->rows, rows);
    QCOMPARE(format->widthMm, width);
    QCOMPARE(format->heightMm, height);
    // Centred on the page.
    const QRectF first = format->labelRect(0);
    // Labels are numbered from 0, so the last one is labelsPerSheet() - 1. With the first it spans
    // the whole block: for 2x7 that is 198.2 mm, leaving 5.9 mm on either side.
    const QRectF last = format->labelRect(format->labelsPerSheet() - 1);
    QVERIFY(qAbs(first.left() - (210 - last.right())) < 0.01);
    QVERIFY(qAbs(first.top() - (297 - last.bottom())) < 0.01);
}

void TestPostalRun::labelsFollowTheSheet()
{
    QString error;
    const LabelFormat format = *LabelFormat::parse(QStringLiteral("3x8"), error);
    // A 3x8 sheet has 24 labels. Skipping 23 leaves one to print on; skipping 24 would leave none
    // and is refused.
    QCOMPARE(PostalRun::skipProblem(format, 23), QString());
    QCOMPARE(PostalRun::skipProblem(format, 24),
        QStringLiteral("Etichette da saltare: da 0 a 23 su un foglio di 24"));
    QVERIFY(!PostalRun::skipProblem(format, -1).isEmpty());

    // 24 clients, client 5 twice (two maintenance rows), 22 labels left on
    // the first sheet: two clients go to the second.
    QList<ClientRecordData> clients;
    // Codes 1 to 24, each with a name of its own, so that a box can be traced back to its client.
    for (int i = 1; i <= 24; ++i)
        clients.append(client(QString::number(i), QStringLiteral("Cliente %1").arg(i)));
    // Put in after client 6, so the repeat does not directly follow the original. "05" and "5"
    // must count as the same code.
    clients.insert(6, client(QStringLiteral("05"), QStringLiteral("Cliente 5")));
    const PostalRun run = PostalRun::labels(clients, format, 2);
    // 25 records less the repeat.
    QCOMPARE(run.count, 24);
    QVERIFY(run.cut.isEmpty());
    const QList<PostDocument::Box> &boxes = run.document.boxes();
    QCOMPARE(boxes.size(), 24);
    QCOMPARE(run.document.pageCount(), 2);
    // The first label is the third of the sheet: top right.
    QCOMPARE(boxes.first().page, 1);
    // Label 2, counting from 0, is in the third column: from 2 x 70 = 140 to 210 mm. The eight
    // rows of 37 mm take 296 mm, so the first row lies between 0.5 and 37.5 mm.
    QVERIFY(boxes.first().rect.left() >= 140 && boxes.first().rect.right() <= 210);
    QVERIFY(boxes.first().rect.top() >= 0.5 && boxes.first().rect.bottom() <= 37.5);
    QCOMPARE(boxes.first().text.lines.first(), QStringLiteral("Cliente 1"));
    // The first sheet has 24 - 2 = 22 places, boxes 0 to 21. Box 22 opens the second sheet.
    QCOMPARE(boxes.at(21).page, 1);
    QCOMPARE(boxes.at(22).page, 2);
    QCOMPARE(boxes.at(22).text.lines.first(), QStringLiteral("Cliente 23"));
    // Back at the top left: the skipped labels count for the first sheet only.
    QVERIFY(boxes.at(22).rect.left() < 70 && boxes.at(22).rect.top() < 37.5);
    // 11 points is the size of text that fits without shrinking.
    for (const PostDocument::Box &box : boxes)
        QCOMPARE(box.text.pointSize, 11.0);
}

// The rows follow the order in which room is made: the lines wrap first, then the type shrinks,
// and only then is text left out. So "cut" comes with "shrunk", but not the other way round.
void TestPostalRun::longTextWrapsShrinksThenCuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("cut");

    QTest::newRow("fits") << "Rossi S.r.l." << false << false;
    QTest::newRow("wraps, same size") << "Società Cooperativa Agricola Produttori Riuniti" << false << false;
    QTest::newRow("shrinks") << QStringLiteral("Società Cooperativa Agricola Produttori Riuniti ").repeated(4)
                             << true << false;
    // With no space to wrap at, the word itself has to be broken over lines, and none of its
    // letters may be lost.
    QTest::newRow("one long word") << QString(120, QLatin1Char('W')) << true << false;
    QTest::newRow("cut") << QStringLiteral("Consorzio ").repeated(80) << true << true;
}

// Prints one label per row and checks the same limits whether or not the text was cut.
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
    // The report names the client in full, with spaces tidied by simplified(), and not the
    // shortened text on the label. A client whose text merely shrank is not reported.
    QCOMPARE(run.cut,
        cut ? QStringList { QStringLiteral("%1 (codice 7)").arg(name.simplified()) } : QStringList());
    // What is kept is inside the label, line by line and all together.
    for (const QString &line : box.text.lines)
        QVERIFY2(FittedText::widthMm(line, box.text.pointSize) <= box.rect.width(), qPrintable(line));
    // Line heights are in points, the box in millimetres: three lines of 12 points would need 36 x
    // 25.4 / 72 = 12.7 mm.
    QVERIFY(box.text.lines.size() * box.text.lineHeightPt * 25.4 / 72 <= box.rect.height());
    // The box itself must not reach past the label, or text that fits the box could still run onto
    // the next label.
    QVERIFY(
        box.rect.right() <= format.labelRect(0).right() && box.rect.bottom() <= format.labelRect(0).bottom());
    // Uncut text must be complete. Lines may break at any space, so spaces are removed on both
    // sides before comparing; "140100" is the house number 1 followed by the postcode 40100. Cut
    // text must have gone down to 6 points first.
    if (!cut)
        QCOMPARE(box.text.lines.join(QString()).remove(QLatin1Char(' ')),
            QString(name + QStringLiteral("Via Roma 140100 Bologna (BO)")).remove(QLatin1Char(' ')));
    else
        QCOMPARE(box.text.pointSize, 6.0);
}

void TestPostalRun::envelopeAddressInItsWindow_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    // Lower case is accepted for the size.
    QTest::newRow("DL") << "dl" << 220.0 << 110.0;
    QTest::newRow("C5") << "C5" << 229.0 << 162.0;
    QTest::newRow("C4") << "C4" << 324.0 << 229.0;
}

void TestPostalRun::envelopeAddressInItsWindow()
{
    QFETCH(QString, size);
    QFETCH(double, width);
    QFETCH(double, height);

    QString error;
    const std::optional<EnvelopeFormat> format = EnvelopeFormat::parse(size, error);
    // The format is used through the optional from here on, so an empty one has to stop the test
    // now.
    QVERIFY(format);
    QCOMPARE(format->widthMm, width);
    QCOMPARE(format->heightMm, height);
    // The window lies in the lower right quarter... of the envelope, clear
    // of the sender.
    QVERIFY(format->window.right() <= width && format->window.bottom() <= height);
    // The centre is compared, so the window may reach a little into the other quarters.
    QVERIFY(format->window.center().x() > width / 2 && format->window.center().y() > height / 2);
    QVERIFY(!format->window.intersects(format->sender));

    // The empty line in the middle must not leave a gap in the printed sender.
    const QStringList sender { QStringLiteral("Officina Verdi"), QString(), QStringLiteral("Via Emilia 5") };
    // The repeated client comes last, with another in between, so comparing neighbours only would
    // not catch it.
    const PostalRun run = PostalRun::envelopes({ client(QStringLiteral("1"), QStringLiteral("Rossi")),
                                                   client(QStringLiteral("2"), QStringLiteral("Bianchi")),
                                                   client(QStringLiteral("1"), QStringLiteral("Rossi")) },
        *format, sender);
    QCOMPARE(run.count, 2);
    const QList<PostDocument::Box> &boxes = run.document.boxes();
    // Two envelopes with a sender and an address each.
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes.at(0).text.lines, (QStringList { "Officina Verdi", "Via Emilia 5" }));
    QVERIFY(format->sender.contains(boxes.at(0).rect));
    // The last box is the second client's address, on a page of its own, since each envelope is
    // one page.
    QCOMPARE(boxes.at(3).page, 2);
    QCOMPARE(boxes.at(3).text.lines.first(), QStringLiteral("Bianchi"));
    QVERIFY(format->window.contains(boxes.at(3).rect));

    // error still holds what the earlier parse left; the refusal must replace it with the size
    // asked for and the ones allowed.
    QVERIFY(!EnvelopeFormat::parse(QStringLiteral("C6"), error));
    QCOMPARE(error, QStringLiteral("Formato di busta non valido: \"C6\" (ammessi: DL, C5, C4)"));
}

QTEST_GUILESS_MAIN(TestPostalRun)
#include "tst_postal_run.moc"
