#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A small .odt written straight to a zip, so the tests and benchmarks do not
// depend on the engine to make their inputs. The defaults give an A4 page
// style "Standard" and empty style sections.
struct OdfFixture
{
    QString body; // inside office:text
    QString automaticStyles; // content.xml
    QString styles; // office:styles
    QString stylesAutomatic = QStringLiteral(
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" )"
        R"(fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" )"
        R"(fo:margin-right="2cm"/></style:page-layout>)");
    QString masterStyles
        = QStringLiteral(R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)");
    QMap<QString, QByteArray> files; // extra entries, listed in the manifest
    QMap<QString, QString> folders; // manifest entries of folders ("Object 1/") and their media types
    QString mimetype = QStringLiteral("application/vnd.oasis.opendocument.text");

    // Throws std::runtime_error when the file cannot be written.
    void write(const QString &path) const;

    // A letter of one paragraph (style "Standard") per entry, the text
    // escaped; `headerText`, when given, is the page header.
    static OdfFixture letter(const QStringList &paragraphs, const QString &headerText = {});

    // The benchmarks' letter: 17 markers on one page, "Citta: //Citta\\",
    // the 14 client fields with three of them twice.
    static QStringList clientFieldParagraphs();

    // The namespace declarations of the document elements.
    static QString namespaces();
    // One entry of a package, empty when missing.
    static QByteArray content(const QString &odtPath, const QString &entry);
    static QStringList entryNames(const QString &odtPath);
    // Rewrites the unpacked size the zip declares for the entry, in its
    // local header and in the central directory, as a crafted file would.
    static void setDeclaredSize(const QString &path, const QString &entry, quint32 size);
};
