/*
 * Builds small ODF text packages as zip files for tests and reads entries back out of finished
 * ones. A caller fills the fixture's strings and extra files; write wraps them in content.xml,
 * styles.xml and a manifest and hands the map to writeZip, which can put one chosen entry first.
 * setDeclaredSize works afterwards, on the bytes of an archive already on disk, so a later write
 * to the same path undoes it. A package that cannot be created, written or patched throws
 * std::runtime_error, whereas the two readers answer an unreadable archive with an empty result.
 */
#include "tests/document/OdfFixture.h"

#include "platform/document/OdfNamespaces.h"

#include <QFile>
#include <stdexcept>
#include <tuple>
#include <zip.h>

QString OdfFixture::namespaces()
{
    return QString::fromLatin1(OdfNamespaces);
}

void OdfFixture::write(const QString &path) const
{
    QMap<QString, QByteArray> entries = files;
    // These inserts come after the copy of files, so a file given under the same name as a
    // generated entry is replaced by the generated one.
    entries.insert(QStringLiteral("mimetype"), mimetype.toUtf8());
    entries.insert(QStringLiteral("content.xml"),
        (R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)" + namespaces()
            + R"( office:version="1.3"><office:automatic-styles>)" + automaticStyles
            + "</office:automatic-styles><office:body><office:text>" + body
            + "</office:text></office:body></office:document-content>")
            .toUtf8());
    entries.insert(QStringLiteral("styles.xml"),
        (R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)" + namespaces()
            + R"( office:version="1.3"><office:styles>)" + styles
            + "</office:styles><office:automatic-styles>" + stylesAutomatic
            + "</office:automatic-styles><office:master-styles>" + masterStyles
            + "</office:master-styles></office:document-styles>")
            .toUtf8());
    QString manifest = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
        R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="%1"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)")
                           .arg(mimetype);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        manifest
            += QStringLiteral(R"(<manifest:file-entry manifest:full-path="%1" manifest:media-type="%2"/>)")
                   .arg(it.key(), it.key().endsWith(".png") ? "image/png" : "text/xml");
    manifest += "</manifest:manifest>";
    entries.insert(QStringLiteral("META-INF/manifest.xml"), manifest.toUtf8());
    writeZip(path, entries, QStringLiteral("mimetype"));
}

void OdfFixture::writeZip(const QString &path, const QMap<QString, QByteArray> &entries, const QString &first)
{
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create fixture");
    // Keys come out sorted, with META-INF/manifest.xml ahead of mimetype, so the wanted first
    // entry has to be moved to the front by hand.
    QStringList names = entries.keys();
    if (!first.isEmpty() && names.removeOne(first))
        names.prepend(first);
    for (const QString &name : names) {
        const QByteArray &data = entries[name];
        // With a last argument of 0 libzip neither copies nor frees the bytes and reads them only
        // in zip_close, so entries must stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, index, name == first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write fixture");
}

// Overwrites only the uncompressed size in both headers of the entry; the packed data and its
// compressed size stay as they are. A size of 1000 (0x3e8) is stored low byte first, as e8 03 00
// 00.
void OdfFixture::setDeclaredSize(const QString &path, const QString &entry, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open fixture");
    QByteArray bytes = file.readAll();
    const QByteArray name = entry.toUtf8();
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
            // The four signature bytes can also turn up inside packed data, so the length and the
            // name must match too before anything is overwritten.
            if (at + nameAt + name.size() <= bytes.size() && get16(at + nameLengthAt) == name.size()
                && bytes.mid(at + nameAt, name.size()) == name) {
                put32(at + sizeAt, size);
                ++patched;
            }
        }
    }
    // One local and one central header must have been found; a missing entry gives 0 and throws
    // before the file is touched.
    if (patched != 2 || !file.seek(0) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot patch fixture");
}

// A missing archive, a missing entry and a short read all come back as an empty array, the same as
// an entry that holds nothing.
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
        data.resize(qsizetype(stat.size));
        if (!file || zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
            data.clear();
        if (file)
            zip_fclose(file);
    }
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
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(archive, i, 0)));
    zip_discard(archive);
    return names;
}
