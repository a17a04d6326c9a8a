/*
 * Writes and reads .odt packages with libzip and Qt's XML reader alone. Writing turns each string
 * into one text:p element and zips the result with the mimetype and the manifest. Reading takes
 * content.xml out of the package and collects the text found inside its outermost paragraphs and
 * headings. A package that cannot be read yields empty bytes, on which the parser stops at once,
 * so the caller gets an empty list.
 */
#include "tests/office/OdfFiles.h"

#include <QXmlStreamReader>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace {

const char kMimeType[] = "application/vnd.oasis.opendocument.text";

const char kManifest[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
)";

// The callers pass constants that become temporary byte arrays, gone when this returns, so the
// archive needs a copy of its own.
void addFile(zip_t *archive, const char *name, const QByteArray &data, bool compress)
{
    // libzip reads the buffer only at zip_close, and frees it then.
    void *copy = malloc(static_cast<size_t>(data.size()));
    memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
    // The final 1 hands the copy over to libzip, which releases it with free(); it must therefore
    // come from malloc.
    zip_source_t *source = zip_source_buffer(archive, copy, static_cast<zip_uint64_t>(data.size()), 1);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, index, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
}

QByteArray readEntry(const QString &path, const char *name)
{
    int error = 0;
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t stat;
    // The size reported is the uncompressed one, so the buffer can be made to fit before reading.
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            data.resize(static_cast<qsizetype>(stat.size));
            if (zip_fread(file, data.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
                data.clear();
            zip_fclose(file);
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return data;
}

} // namespace

namespace OdfFiles {

void writeOdt(const QString &path, const QStringList &paragraphs)
{
    QByteArray content = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:text>)";
    // An empty string still gives an empty element, so the number of paragraphs is kept. Escaping
    // keeps characters such as < and & from breaking the XML.
    for (const QString &paragraph : paragraphs)
        content += "<text:p>" + paragraph.toHtmlEscaped().toUtf8() + "</text:p>";
    content += "</office:text></office:body></office:document-content>";

    int error = 0;
    // Truncating drops the entries of a file already at this path, which would otherwise stay in
    // the package.
    zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    Q_ASSERT(archive);
    // The mimetype goes first and uncompressed, as ODF requires.
    addFile(archive, "mimetype", kMimeType, false);
    addFile(archive, "content.xml", content, true);
    addFile(archive, "META-INF/manifest.xml", kManifest, true);
    zip_close(archive);
}

QStringList paragraphs(const QString &path)
{
    QStringList result;
    QXmlStreamReader xml(readEntry(path, "content.xml"));
    QString current;
    int depth = 0; // inside a paragraph or heading
    // A parse error also ends the loop, and the paragraphs completed before it are still returned.
    while (!xml.atEnd()) {
        xml.readNext();
        // The name comes without its prefix, so "p" matches text:p.
        const bool block = xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h");
        if (xml.isStartElement()) {
            // Only the outermost block starts a new entry. A paragraph nested in another, as in a
            // text box, adds its text to the outer one: "a", nested "b", then "c" come out as the
            // single entry "abc". For text:s, a missing text:c reads as 0 and is raised to one
            // space.
            if (block && depth++ == 0)
                current.clear();
            else if (depth > 0 && xml.name() == QLatin1String("s"))
                current += QString(
                    qMax(1, xml.attributes().value(QLatin1String("text:c")).toInt()), QLatin1Char(' '));
            else if (depth > 0 && xml.name() == QLatin1String("tab"))
                current += QLatin1Char('\t');
            else if (depth > 0 && xml.name() == QLatin1String("line-break"))
                current += QLatin1Char('\n');
        } else if (xml.isEndElement() && block && --depth == 0) {
            result << current;
        } else if (xml.isCharacters() && depth > 0) {
            current += xml.text();
        }
    }
    return result;
}

} // namespace OdfFiles
