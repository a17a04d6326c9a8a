#include "platform/document/DocumentError.h"
#include "tests/support/odf/OdfFixture.h"
#include "platform/document/TextDocument.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <pugixml.hpp>

// Outputs of the engine opened by a real LibreOffice: it must load them as
// they are (a package it had to repair would not convert), lay out one page
// per letter, and read back the text the engine wrote.
class TextDocumentOfficeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lettersOpenInLibreOffice();
    void pageBreakAtEndGivesNewPage();
    void secondPrototypeKeepsItsFormatting();

private:
    // Converts with a private profile; returns the converted file's path.
    QString convert(const QString &input, const QString &format);
    static int pageCount(const QString &pdf);
    static OdfFixture letter(const QString &word);
    static QString p(const QString &content) { return "<text:p>" + content + "</text:p>"; }

    QTemporaryDir m_dir;
    QString m_soffice;
};

void TextDocumentOfficeTest::initTestCase()
{
    m_soffice = QStandardPaths::findExecutable("soffice");
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_dir.isValid());
}

QString TextDocumentOfficeTest::convert(const QString &input, const QString &format)
{
    const QString outDir = m_dir.filePath("converted-" + format);
    QProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(m_soffice,
        { "-env:UserInstallation=" + QUrl::fromLocalFile(m_dir.filePath("profile")).toString(), "--headless",
            "--norestore", "--nologo", "--nolockcheck", "--convert-to", format, "--outdir", outDir, input });
    if (!office.waitForFinished(240000)) {
        office.kill();
        office.waitForFinished();
        return {};
    }
    const QString output = outDir + "/" + QFileInfo(input).completeBaseName() + "." + format;
    if (office.exitCode() != 0 || !QFile::exists(output)) {
        qWarning() << office.readAll();
        return {};
    }
    return output;
}

int TextDocumentOfficeTest::pageCount(const QString &pdf)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

OdfFixture TextDocumentOfficeTest::letter(const QString &word)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    OdfFixture fixture;
    fixture.automaticStyles
        = "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Lettera\">"
          "<style:paragraph-properties fo:text-align=\"end\"/></style:style>"
          "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
          "fo:font-weight=\"bold\"/>"
          "</style:style>"
          "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
          "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" style:horizontal-pos=\"from-left\" "
          "style:horizontal-rel=\"page\"/></style:style>";
    fixture.masterStyles
        = "<style:master-page style:name=\"Lettera\" style:page-layout-name=\"pm1\">"
          "<style:header><text:p>INTESTAZIONE //RagioneSociale\\\\<draw:frame draw:name=\"Logo\" "
          "text:anchor-type=\"as-char\" svg:width=\"1cm\" svg:height=\"1cm\"><draw:image "
          "xlink:href=\"Pictures/logo.png\"/></draw:frame></text:p></style:header>"
          "<style:footer><text:p>pie' di pagina</text:p></style:footer></style:master-page>"
          "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>";
    fixture.stylesAutomatic.replace(
        "</style:page-layout>", "<style:header-style/><style:footer-style/></style:page-layout>");
    fixture.files.insert("Pictures/logo.png", png);
    fixture.body
        = "<draw:frame draw:style-name=\"fr1\" draw:name=\"Timbro\" text:anchor-type=\"page\" "
          "text:anchor-page-number=\"1\" svg:x=\"15cm\" svg:y=\"25cm\" svg:width=\"3cm\" svg:height=\"1cm\">"
          "<draw:text-box><text:p>TIMBRO</text:p></draw:text-box></draw:frame>"
          "<text:p text:style-name=\"P1\">"
        + word
        + " Spett.le //Ragione<text:span text:style-name=\"T1\">Sociale\\\\</text:span>"
          "<text:bookmark text:name=\"Cliente\"/></text:p>"
        + p("Nota<text:note text:id=\"ftn1\" "
            "text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
            "<text:note-body><text:p>//Cap\\\\</text:p></text:note-body></text:note>")
        + "<table:table table:name=\"Dati\"><table:table-column "
          "table:number-columns-repeated=\"2\"/><table:table-row>"
          "<table:table-cell>"
        + p("Indirizzo") + "</table:table-cell><table:table-cell>" + p("//Indirizzo\\\\")
        + "</table:table-cell></table:table-row></table:table>" + p("Saluti.");
    return fixture;
}

void TextDocumentOfficeTest::lettersOpenInLibreOffice()
{
    const QString prototype = m_dir.filePath("lettera.odt");
    letter("A").write(prototype);
    const QStringList names { "Rossi & Figli <S.r.l.> \"Uno\"", "  Bianchi\tS.p.A.  ", "Verdi 😀 Città €" };
    const QStringList addresses { "via Roma 1\r\n00100 Roma", "", "piazza  Duomo" };

    auto output = TextDocument::createEmpty();
    for (int i = 0; i < names.size(); ++i) {
        auto source = TextDocument::open(prototype);
        const TextRange copy = output->paste(output->range().collapsedToEnd(), source->copy(source->range()));
        for (auto [marker, value] :
            { std::pair { "//RagioneSociale\\\\", names[i] }, { "//Indirizzo\\\\", addresses[i] } }) {
            TextPosition from = copy.start();
            while (const auto inserted = output->replaceNext(copy, from, marker, value))
                from = inserted->end();
        }
        if (i + 1 < names.size())
            output->insertPageBreak(copy.collapsedToEnd());
    }
    const QString path = m_dir.filePath("lettere.odt");
    output->save(path);

    const QString pdf = convert(path, "pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pageCount(pdf), names.size());

    // LibreOffice's own copy of the document holds the same text, the
    // letterhead on every letter's first page, the header and the picture.
    const QString resaved = convert(path, "odt");
    QVERIFY(!resaved.isEmpty());
    QCOMPARE(TextDocument::open(resaved)->paragraphTexts(), output->paragraphTexts());
    QCOMPARE(output->paragraphTexts().at(0), "A Spett.le Rossi & Figli <S.r.l.> \"Uno\"");
    QCOMPARE(output->paragraphTexts().at(3), "via Roma 1\n00100 Roma");

    const QByteArray content = OdfFixture::content(resaved, "content.xml");
    pugi::xml_document xml;
    QVERIFY(xml.load_buffer(content.constData(), content.size()));
    const pugi::xpath_node_set starts = xml.select_nodes("//text:p[contains(., 'A Spett.le')]");
    QCOMPARE(starts.size(), size_t(names.size()));
    for (const pugi::xpath_node &start : starts) {
        const QString style = QString::fromUtf8(start.node().attribute("text:style-name").value());
        const pugi::xml_node definition
            = xml.select_node(QStringLiteral("//style:style[@style:name='%1']").arg(style).toUtf8()).node();
        QCOMPARE(QString::fromUtf8(definition.attribute("style:master-page-name").value()), "Lettera");
    }
    QCOMPARE(
        xml.select_nodes("//draw:frame[@draw:name and .//text:p='TIMBRO']").size(), size_t(names.size()));
    const QByteArray styles = OdfFixture::content(resaved, "styles.xml");
    QVERIFY(styles.contains("INTESTAZIONE //RagioneSociale\\\\"));
    QVERIFY(styles.contains("di pagina</text:p></style:footer>"));
    QVERIFY(OdfFixture::entryNames(resaved).filter("Pictures/").size() >= 1);
}

void TextDocumentOfficeTest::pageBreakAtEndGivesNewPage()
{
    const QString prototype = m_dir.filePath("breve.odt");
    OdfFixture fixture;
    fixture.body = p("lettera breve");
    fixture.write(prototype);
    auto output = TextDocument::createEmpty();
    auto source = TextDocument::open(prototype);
    const TextRange copy = output->paste(output->range(), source->copy(source->range()));
    output->insertPageBreak(copy.collapsedToEnd());
    const QString path = m_dir.filePath("breve-pagina.odt");
    output->save(path);
    const QString pdf = convert(path, "pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pageCount(pdf), 2);
}

void TextDocumentOfficeTest::secondPrototypeKeepsItsFormatting()
{
    const QString first = m_dir.filePath("prima.odt");
    const QString second = m_dir.filePath("seconda.odt");
    letter("A").write(first);
    OdfFixture other = letter("B");
    other.automaticStyles.replace("fo:font-weight=\"bold\"", "fo:font-style=\"italic\"");
    other.files.insert("Pictures/logo.png", "not the same picture");
    other.write(second);

    auto output = TextDocument::createEmpty();
    TextRange at = output->range();
    for (const QString &prototype : { first, second, first }) {
        auto source = TextDocument::open(prototype);
        const TextRange copy = output->paste(at.collapsedToEnd(), source->copy(source->range()));
        output->insertPageBreak(copy.collapsedToEnd());
        at = copy;
    }
    const QString path = m_dir.filePath("miste.odt");
    output->save(path);
    const QString resaved = convert(path, "odt");
    QVERIFY(!resaved.isEmpty());
    // The break after the last copy starts an empty last page.
    QCOMPARE(TextDocument::open(resaved)->paragraphTexts(), output->paragraphTexts() << QString());
    const QString pdf = convert(path, "pdf");
    QCOMPARE(pageCount(pdf), 4);
}

QTEST_GUILESS_MAIN(TextDocumentOfficeTest)
#include "tst_textdocument_office.moc"
