/*
 * Builds small ODF packages from strings and reads zip entries back, so that a test controls the
 * exact XML of its input. The members hold fragments of content.xml and styles.xml; write() sets
 * them into fixed frames, adds the manifest and mimetype, and zips the result. letter() fills a
 * fixture from plain text, escaping it, whereas fragments set directly go in as they are and must
 * already be well-formed XML. The reading helpers report failure with an empty result, while the
 * writing ones throw.
 */
#include "tests/support/odf/OdfFixture.h"

#include "platform/document/OdfNamespaces.h"
#include "tools/odtpack/OdtPack.h"

#include <QFile>
#include <stdexcept>
#include <tuple>
#include <zip.h>

QString OdfFixture::namespaces()
{
    // write() puts this string straight after an element name, so it has to bring its own leading
    // space.
    return QString::fromLatin1(OdfNamespaces);
}

void OdfFixture::write(const QString &path) const
{
    // A copy, because the method is const and generated parts are added to it. A `files` entry
    // named like a generated part is replaced by that part.
    QMap<QString, QByteArray> parts = files;
    parts.insert(QStringLiteral("content.xml"),
        (R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)" + namespaces()
            + R"( office:version="1.3"><office:automatic-styles>)" + automaticStyles
            + "</office:automatic-styles><office:body><office:text>" + body
            + "</office:text></office:body></office:document-content>")
            .toUtf8());
    parts.insert(QStringLiteral("styles.xml"),
        (R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)" + namespaces()
            + R"( office:version="1.3"><office:styles>)" + styles
            + "</office:styles><office:automatic-styles>" + stylesAutomatic
            + "</office:automatic-styles><office:master-styles>" + masterStyles
            + "</office:master-styles></office:document-styles>")
            .toUtf8());
    // The manifest is made before mimetype and META-INF/manifest.xml join the map, so neither of
    // the two is passed in as an entry to list.
    QByteArray manifest = OdtPack::manifest(mimetype, parts.keys());
    QByteArray listedFolders;
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
        listedFolders
            += QStringLiteral(R"( <manifest:file-entry manifest:full-path="%1" manifest:media-type="%2"/>)")
                   .arg(it.key().toHtmlEscaped(), it.value())
                   .toUtf8();
    // Folders have no zip entry here, so their lines are spliced in just before the closing tag.
    manifest.replace("</manifest:manifest>", listedFolders + "</manifest:manifest>");
    parts.insert(QStringLiteral("mimetype"), mimetype.toUtf8());
    parts.insert(QStringLiteral("META-INF/manifest.xml"), manifest);
    // The map sorts META-INF/manifest.xml ahead of mimetype, while ODF packaging wants mimetype
    // first, so its name is handed over separately.
    if (!OdtPack::writeZip(path, parts, QStringLiteral("mimetype")))
        throw std::runtime_error("cannot write fixture");
}

QStringList OdfFixture::clientFieldParagraphs()
{
    const QStringList keys { "ID", "CodCLI", "RagioneSociale", "Indirizzo", "Citta", "Provincia", "Cap",
        "PartitaIva", "codicefiscale", "tele1", "tele2", "cellu", "NoteCliente", "EMail", "RagioneSociale",
        "Citta", "Cap" };
    QStringList paragraphs;
    // The last literal is two backslashes once unescaped: the key ID gives "ID: //ID\\".
    for (const QString &key : keys)
        paragraphs.append(key + QStringLiteral(": //") + key + QStringLiteral("\\\\"));
    return paragraphs;
}

OdfFixture OdfFixture::letter(const QStringList &paragraphs, const QString &headerText)
{
    OdfFixture fixture;
    for (const QString &paragraph : paragraphs)
        fixture.body += QStringLiteral(R"(<text:p text:style-name="Standard">)") + paragraph.toHtmlEscaped()
            + QStringLiteral("</text:p>");
    fixture.styles = QStringLiteral(R"(<style:style style:name="Standard" style:family="paragraph"/>)");
    // Replaces the default layout with one that sets no margins. The name pm1 has to stay, because
    // both the default master page and the one built below refer to it.
    fixture.stylesAutomatic = QStringLiteral(
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" )"
        R"(fo:page-height="29.7cm"/></style:page-layout>)");
    // Without a header the default master page remains, so "Standard" is defined either way.
    if (!headerText.isEmpty())
        fixture.masterStyles
            = QStringLiteral(
                  R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header><text:p>)")
            + headerText.toHtmlEscaped() + QStringLiteral("</text:p></style:header></style:master-page>");
    return fixture;
}

void OdfFixture::setDeclaredSize(const QString &path, const QString &entry, quint32 size)
{
    // Patches the bytes in place. Only four-byte fields change, so the file keeps its length and
    // no offset in the zip moves; the compressed data and its stored size stay untouched.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open fixture");
    QByteArray bytes = file.readAll();
    const QByteArray name = entry.toUtf8();
    // Zip numbers are little-endian: 0x01020304 is stored as 04 03 02 01.
    const auto put32 = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    const auto get16 = [&](qsizetype at) { return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
    int patched = 0;
    // Local headers: size at 22, name length at 26, name at 30. Central
    // directory headers: size at 24, name length at 28, name at 46.
    for (const auto &[signature, sizeAt, nameLengthAt, nameAt] :
        { std::tuple { QByteArray("PK\x03\x04", 4), 22, 26, 30 },
            std::tuple { QByteArray("PK\x01\x02", 4), 24, 28, 46 } }) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            // The bounds check comes first, so a signature close to the end is not read past the
            // buffer. Comparing length and name picks the wanted entry and passes over chance
            // signatures in compressed data.
            if (at + nameAt + name.size() <= bytes.size() && get16(at + nameLengthAt) == name.size()
                && bytes.mid(at + nameAt, name.size()) == name) {
                put32(at + sizeAt, size);
                ++patched;
            }
        }
    }
    // Exactly one local and one central header must match. A missing entry gives 0 and throws
    // before anything is written back.
    if (patched != 2 || !file.seek(0) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot patch fixture");
}

QByteArray OdfFixture::content(const QString &odtPath, const QString &entry)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(odtPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t stat;
    if (zip_stat(archive, entry.toUtf8().constData(), 0, &stat) == 0) {
        zip_file_t *file = zip_fopen(archive, entry.toUtf8().constData(), 0);
        // The buffer takes the size the zip declares. A failed open or a read of any other length
        // clears it, so callers get the whole entry or nothing; an entry that is really empty
        // looks the same as a missing one.
        data.resize(qsizetype(stat.size));
        if (!file || zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
            data.clear();
        if (file)
            zip_fclose(file);
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return data;
}

QStringList OdfFixture::entryNames(const QString &odtPath)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(odtPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QStringList names;
    // Names come in the archive's own order, unsorted, and are copied before the archive that owns
    // them is closed.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, i, 0)));
    zip_discard(archive);
    return names;
}
