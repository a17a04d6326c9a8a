/*
 * Builds small Word files from strings of WordprocessingML. The static helpers return markup for
 * paragraphs, runs, fields and pictures, which a test joins into the fixture's body, headers and
 * footer; write() wraps these into parts, links them by relationship ids and packs the zip. Any id
 * used in the markup has to be one that write() registers, either a fixed one or a key of the
 * fixture's maps. wordShapedLetter() is a ready example that uses most of this.
 */
#include "tests/support/word/DocxFixture.h"

#include "tools/odtpack/OdtPack.h"

#include <stdexcept>

namespace {

// Begins with a space, so it can follow an element name such as "w:hdr" directly. It declares the
// w and r prefixes that the helpers' markup uses without declaring them.
const char WordNamespaces[]
    = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// A relationship's type is this base plus a short word, such as "footer" or "image".
const char Relationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char Xml[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Builds the list of part types. The default for "xml" says only that a part is XML, so each Word
// part present needs an override naming its real type, or Word does not recognise it. The
// arguments therefore have to agree with the parts write() packs.
QString contentTypes(bool footer, bool footnotes, const QStringList &headers, bool settings)
{
    QString types = QStringLiteral(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-)"
        R"(officedocument.wordprocessingml.document.main+xml"/>)");
    if (footer)
        types += QStringLiteral(R"(<Override PartName="/word/footer1.xml" ContentType="application/)"
                                R"(vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)");
    for (const QString &header : headers)
        types += QStringLiteral(R"(<Override PartName="/word/%1" ContentType="application/)"
                                R"(vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)")
                     .arg(header);
    if (settings)
        types += QStringLiteral(R"(<Override PartName="/word/settings.xml" ContentType="application/)"
                                R"(vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)");
    if (footnotes)
        types += QStringLiteral(R"(<Override PartName="/word/footnotes.xml" ContentType="application/)"
                                R"(vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)");
    return types + QStringLiteral("</Types>");
}

// Builds one link from a part to a target. An external one is marked as such, because a target is
// otherwise looked up inside the package. The arguments are filled in together, so a percent sign
// in a target is not taken for a place marker.
QString relationship(const QString &id, const QString &type, const QString &target, bool external = false)
{
    return QStringLiteral(R"(<Relationship Id="%1" Type="%2%3" Target="%4"%5/>)")
        .arg(id, QLatin1String(Relationships), type, DocxFixture::escaped(target),
            external ? QStringLiteral(R"( TargetMode="External")") : QString());
}

} // namespace

// Escapes angle brackets, ampersands and double quotes, which covers both element text and the
// double-quoted attributes used here.
QString DocxFixture::escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Takes finished markup and does not escape it; plain text has to come through run() first.
QString DocxFixture::paragraph(const QString &content)
{
    return QStringLiteral("<w:p>") + content + QStringLiteral("</w:p>");
}

// Escapes the text but inserts the properties as markup. Without xml:space="preserve", Word would
// drop the blank at the end of a run such as "Spett.le ", and the next run would stick to it.
QString DocxFixture::run(const QString &text, const QString &properties)
{
    return QStringLiteral("<w:r>")
        + (properties.isEmpty() ? QString()
                                : QStringLiteral("<w:rPr>") + properties + QStringLiteral("</w:rPr>"))
        + QStringLiteral(R"(<w:t xml:space="preserve">)") + escaped(text) + QStringLiteral("</w:t></w:r>");
}

// Writes a field the long way: begin mark, instruction, separator, result and end mark, each in
// its own run. The result is the stored text shown until the field is updated.
QString DocxFixture::complexField(const QString &instruction, const QString &result)
{
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                          R"(<w:r><w:instrText xml:space="preserve">)")
        + escaped(instruction)
        + QStringLiteral(R"(</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)")
        + run(result) + QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)");
}

// The break is a run, so it has to be placed inside a paragraph.
QString DocxFixture::pageBreak()
{
    return QStringLiteral(R"(<w:r><w:br w:type="page"/></w:r>)");
}

// The picture is referenced with r:link instead of r:embed, so its data stays outside the package.
// The id should be a key of linkedPictures, from which write() makes the external relationship.
// The size of 720000 is in EMU, 360000 to the centimetre, so 2 cm each way.
QString DocxFixture::linkedPicture(const QString &relationshipId)
{
    return QStringLiteral(
        R"(<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/)"
        R"(wordprocessingDrawing"><wp:extent cx="720000" cy="720000"/><wp:docPr id="1" name="Figura"/>)"
        R"(<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData )"
        R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic xmlns:pic="http://)"
        R"(schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="1" name="Figura"/>)"
        R"(<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:link="%1"/><a:stretch><a:fillRect/>)"
        R"(</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="720000" )"
        R"(cy="720000"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr></pic:pic></a:graphicData>)"
        R"(</a:graphic></wp:inline></w:drawing></w:r>)")
        .arg(escaped(relationshipId));
}

// Relationships, header references and part names are gathered first, because the document, its
// relationships and the content types have to agree on them. The section properties close the body
// and describe its last section, so body should hold such properties only for earlier sections.
// Their children follow the order the schema fixes: references, start type, page size, margins,
// title page mark.
void DocxFixture::write(const QString &path) const
{
    QString rels = QStringLiteral(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)");
    QString sectionReferences;
    if (!footer.isEmpty()) {
        rels += relationship(
            QStringLiteral("rIdFooter"), QStringLiteral("footer"), QStringLiteral("footer1.xml"));
        sectionReferences = QStringLiteral(R"(<w:footerReference w:type="default" r:id="rIdFooter"/>)");
    }
    QStringList headerParts;
    QMap<QString, QByteArray> entries;
    // An empty header leaves out its part, its relationship and its reference alike. Each
    // reference is put in front of the earlier ones, so with all three set the order is even,
    // first, default and then the footer.
    for (const auto &[type, content] : { std::pair { QStringLiteral("default"), header },
             std::pair { QStringLiteral("first"), firstPageHeader },
             std::pair { QStringLiteral("even"), evenPageHeader } }) {
        if (content.isEmpty())
            continue;
        const QString part = QStringLiteral("header-%1.xml").arg(type);
        headerParts.append(part);
        rels += relationship("rIdHeader-" + type, QStringLiteral("header"), part);
        sectionReferences
            = QStringLiteral(R"(<w:headerReference w:type="%1" r:id="rIdHeader-%1"/>)").arg(type)
            + sectionReferences;
        entries.insert("word/" + part,
            (Xml + QStringLiteral("<w:hdr") + QLatin1String(WordNamespaces) + QStringLiteral(">") + content
                + QStringLiteral("</w:hdr>"))
                .toUtf8());
    }
    // Headers for sections that the body describes itself. The key is the relationship id, and no
    // reference is added here: the body's own section properties have to name it. The key also
    // forms the part name, so it has to differ from "default", "first" and "even", whose parts
    // have the same pattern.
    for (auto it = sectionHeaders.constBegin(); it != sectionHeaders.constEnd(); ++it) {
        const QString part = QStringLiteral("header-%1.xml").arg(it.key());
        headerParts.append(part);
        rels += relationship(it.key(), QStringLiteral("header"), part);
        entries.insert("word/" + part,
            (Xml + QStringLiteral("<w:hdr") + QLatin1String(WordNamespaces) + QStringLiteral(">") + it.value()
                + QStringLiteral("</w:hdr>"))
                .toUtf8());
    }
    if (!footnotes.isEmpty())
        rels += relationship(
            QStringLiteral("rIdFootnotes"), QStringLiteral("footnotes"), QStringLiteral("footnotes.xml"));
    // Word ignores an even-page header unless the settings switch on evenAndOddHeaders, so the
    // settings part exists just for this case. The first-page header has a similar switch,
    // titlePg, in the section properties below.
    if (!evenPageHeader.isEmpty()) {
        rels += relationship(
            QStringLiteral("rIdSettings"), QStringLiteral("settings"), QStringLiteral("settings.xml"));
        entries.insert(QStringLiteral("word/settings.xml"),
            (Xml + QStringLiteral("<w:settings") + QLatin1String(WordNamespaces)
                + QStringLiteral("><w:evenAndOddHeaders/></w:settings>"))
                .toUtf8());
    }
    // Links and pictures lie outside the package, so they get a relationship but neither a part
    // nor a content type.
    for (auto it = externalLinks.constBegin(); it != externalLinks.constEnd(); ++it)
        rels += relationship(it.key(), QStringLiteral("hyperlink"), it.value(), true);
    for (auto it = linkedPictures.constBegin(); it != linkedPictures.constEnd(); ++it)
        rels += relationship(it.key(), QStringLiteral("image"), it.value(), true);
    rels += QStringLiteral("</Relationships>");

    // Uses the same emptiness checks as the parts themselves, so that no override names a part
    // that is not packed.
    entries.insert(QStringLiteral("[Content_Types].xml"),
        (Xml + contentTypes(!footer.isEmpty(), !footnotes.isEmpty(), headerParts, !evenPageHeader.isEmpty()))
            .toUtf8());
    // The package's entry point: a reader opens this first to learn that the main document is
    // word/document.xml.
    entries.insert(QStringLiteral("_rels/.rels"),
        (Xml
            + QStringLiteral(
                R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)")
            + relationship(
                QStringLiteral("rId1"), QStringLiteral("officeDocument"), QStringLiteral("word/document.xml"))
            + QStringLiteral("</Relationships>"))
            .toUtf8());
    // Resolves the ids used inside document.xml; Word looks for it under this name, derived from
    // the part's own. Targets in it are relative to the "word" folder, hence "footer1.xml" without
    // a path.
    entries.insert(QStringLiteral("word/_rels/document.xml.rels"), (Xml + rels).toUtf8());
    // A4, 2 cm margins, as an Italian Word sets up a letter.
    entries.insert(QStringLiteral("word/document.xml"),
        (Xml + QStringLiteral("<w:document") + QLatin1String(WordNamespaces) + QStringLiteral("><w:body>")
            + body + QStringLiteral("<w:sectPr>") + sectionReferences
            + (lastSectionStart.isEmpty() ? QString()
                                          : QStringLiteral(R"(<w:type w:val="%1"/>)").arg(lastSectionStart))
            + QStringLiteral(R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134")"
                             R"( w:bottom="1134" w:left="1134" w:header="709" w:footer="709" w:gutter="0"/>)")
            + (firstPageHeader.isEmpty() ? QString() : QStringLiteral("<w:titlePg/>"))
            + QStringLiteral("</w:sectPr></w:body></w:document>"))
            .toUtf8());
    if (!footer.isEmpty())
        entries.insert(QStringLiteral("word/footer1.xml"),
            (Xml + QStringLiteral("<w:ftr") + QLatin1String(WordNamespaces) + QStringLiteral(">") + footer
                + QStringLiteral("</w:ftr>"))
                .toUtf8());
    if (!footnotes.isEmpty()) {
        // Ids -1 and 0 go to the two separator notes, which leaves the ids from 1 on for real
        // notes.
        QString notes = QStringLiteral("<w:footnotes") + QLatin1String(WordNamespaces)
            + QStringLiteral(
                R"(><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p>)"
                R"(</w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r>)"
                R"(<w:continuationSeparator/></w:r></w:p></w:footnote>)");
        // The note at index 0 gets id 1, which is what a footnoteReference in the body has to
        // name. The number is filled in before the text is appended, so a "%1" within a note stays
        // as it is. The added blank keeps the text apart from the note's mark.
        for (qsizetype i = 0; i < footnotes.size(); ++i)
            notes += QStringLiteral(
                         R"(<w:footnote w:id="%1"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/>)"
                         R"(</w:rPr><w:footnoteRef/></w:r>)")
                         .arg(i + 1)
                + run(QStringLiteral(" ") + footnotes.at(i)) + QStringLiteral("</w:p></w:footnote>");
        entries.insert(
            QStringLiteral("word/footnotes.xml"), (Xml + notes + QStringLiteral("</w:footnotes>")).toUtf8());
    }
    // A fixture that could not be written ends the test here instead of failing later on a missing
    // file.
    if (!OdtPack::writeZip(path, entries))
        throw std::runtime_error("cannot write fixture");
}

DocxFixture DocxFixture::wordShapedLetter(bool twoPages)
{
    const QString bold = QStringLiteral("<w:b/>");
    // The same wrapper serves inside a paragraph and around whole ones; the content passed in
    // decides which, being runs in the first case and paragraphs in the second.
    const auto contentControl = [](int id, const QString &properties, const QString &content) {
        return QStringLiteral(R"(<w:sdt><w:sdtPr><w:id w:val="%1"/>)").arg(id) + properties
            + QStringLiteral("</w:sdtPr><w:sdtContent>") + content
            + QStringLiteral("</w:sdtContent></w:sdt>");
    };

    DocxFixture letter;
    // An alias of the letter's own body, so everything appended below is already in the returned
    // fixture.
    QString &body = letter.body;
    // Inline rich text content control.
    body += paragraph(run(QStringLiteral("Spett.le "))
        + contentControl(101, QStringLiteral(R"(<w:alias w:val="Ragione sociale"/>)"),
            run(QStringLiteral("//RagioneSociale\\\\"), bold)));
    // Plain-text content control.
    body += paragraph(
        contentControl(102, QStringLiteral("<w:text/>"), run(QStringLiteral("//Indirizzo\\\\"))));
    // Block-level content control around two paragraphs.
    body += contentControl(103, QString(),
        paragraph(run(QStringLiteral("//Cap\\\\ //Citta\\\\")))
            + paragraph(run(QStringLiteral("(//Provincia\\\\)"))));
    // The smart tag encloses the run, so the run is not a direct child of the paragraph; the
    // customXml element below does the same.
    body += paragraph(run(QStringLiteral("Codice cliente: "))
        + QStringLiteral(
            R"(<w:smartTag w:uri="urn:schemas-microsoft-com:office:smarttags" w:element="place">)")
        + run(QStringLiteral("//CodCLI\\\\")) + QStringLiteral("</w:smartTag>"));
    body
        += paragraph(run(QStringLiteral("Scheda n. ")) + QStringLiteral(R"(<w:customXml w:element="scheda">)")
            + run(QStringLiteral("//ID\\\\")) + QStringLiteral("</w:customXml>"));
    // A spelling mark splits the placeholder: "//Partita" and "Iva\\" have to be joined across the
    // two runs to read //PartitaIva\\.
    body += paragraph(run(QStringLiteral("P. IVA //Partita"))
        + QStringLiteral(R"(<w:proofErr w:type="spellStart"/>)") + run(QStringLiteral("Iva\\\\"))
        + QStringLiteral(R"(<w:proofErr w:type="spellEnd"/>)"));
    // Here an empty bookmark lies between the halves of //EMail\\.
    body += paragraph(run(QStringLiteral("Posta: //EM"))
        + QStringLiteral(R"(<w:bookmarkStart w:id="0" w:name="_GoBack"/><w:bookmarkEnd w:id="0"/>)")
        + run(QStringLiteral("ail\\\\")));
    // The split comes from formatting alone: "//tele" is bold and "1\\" is not.
    body += paragraph(
        run(QStringLiteral("Tel. ")) + run(QStringLiteral("//tele"), bold) + run(QStringLiteral("1\\\\")));
    // An old-style form field. The placeholder is its result, between the separator and the end
    // mark, and not part of the instruction.
    body += paragraph(run(QStringLiteral("Fax "))
        + QStringLiteral(
            R"(<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Testo1"/><w:enabled/>)"
            R"(<w:calcOnExit w:val="0"/><w:textInput/></w:ffData></w:fldChar></w:r>)"
            R"(<w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>)"
            R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)")
        + run(QStringLiteral("//tele2\\\\"))
        + QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)"));
    // The short form of a field keeps the instruction in an attribute and the result as a child
    // run; the next paragraph has the same kind of field in the long form.
    body += paragraph(run(QStringLiteral("C.F. "))
        + QStringLiteral(R"(<w:fldSimple w:instr=" MERGEFIELD CodiceFiscale \* MERGEFORMAT ">)")
        + run(QStringLiteral("//codicefiscale\\\\")) + QStringLiteral("</w:fldSimple>"));
    body += paragraph(run(QStringLiteral("Cell. "))
        + complexField(
            QStringLiteral(" MERGEFIELD Cellulare \\* MERGEFORMAT "), QStringLiteral("//cellu\\\\")));
    body += paragraph(QStringLiteral(R"(<w:permStart w:id="7" w:edGrp="everyone"/>)")
        + run(QStringLiteral("Note: //NoteCliente\\\\")) + QStringLiteral(R"(<w:permEnd w:id="7"/>)"));
    // Id 1 refers to the single entry of letter.footnotes set below; removing that entry would
    // leave the reference without a note.
    body += paragraph(run(QStringLiteral("Con una nota"))
        + QStringLiteral(
            R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="1"/></w:r>)"));
    // The id has to equal the key inserted into externalLinks below, which gives the link its
    // target.
    body += paragraph(run(QStringLiteral("Vedere "))
        + QStringLiteral(R"(<w:hyperlink r:id="rIdAllegato" w:history="1">)")
        + run(QStringLiteral("l'allegato")) + QStringLiteral("</w:hyperlink>"));
    if (twoPages) {
        // The break has a paragraph of its own, so the text after it starts in a fresh paragraph
        // on the second page.
        body += paragraph(pageBreak());
        body += paragraph(run(QStringLiteral("Seconda pagina per //RagioneSociale\\\\")));
    }
    letter.footnotes = QStringList { QStringLiteral("Nota a piè di pagina.") };
    letter.externalLinks.insert(QStringLiteral("rIdAllegato"), QStringLiteral("allegato.pdf"));
    // Both stored results are "1", also for the two-page letter; the real numbers appear once the
    // fields are updated.
    letter.footer = paragraph(run(QStringLiteral("Pagina "))
        + complexField(QStringLiteral(" PAGE "), QStringLiteral("1")) + run(QStringLiteral(" di "))
        + complexField(QStringLiteral(" NUMPAGES "), QStringLiteral("1")));
    return letter;
}
