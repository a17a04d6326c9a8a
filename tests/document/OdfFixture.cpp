#include "tests/document/OdfFixture.h"

#include "platform/document/OdfNamespaces.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

QString OdfFixture::namespaces()
{
    return QString::fromLatin1(OdfNamespaces);
}

void OdfFixture::write(const QString &path) const
{
    QMap<QString, QByteArray> entries = files;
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
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it)
        manifest
            += QStringLiteral(R"(<manifest:file-entry manifest:full-path="%1" manifest:media-type="%2"/>)")
                   .arg(it.key(), it.value());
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
    QStringList names = entries.keys();
    if (!first.isEmpty() && names.removeOne(first))
        names.prepend(first);
    for (const QString &name : names) {
        const QByteArray &data = entries[name];
        zip_source_t *source = zip_source_buffer(archive, data.constData(), data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, index, name == first ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write fixture");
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
