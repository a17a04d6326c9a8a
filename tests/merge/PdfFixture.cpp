/*
 * Writes minimal PDF files by hand, one line of text per page, and reads the page texts and the
 * title of a PDF back through the pdftotext and pdfinfo programs, which have to be on the PATH.
 */
#include "tests/merge/PdfFixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace PdfFixture {

namespace {

// Backslashes go first: done last, the step would double the ones just put before the parentheses.
// "a(b" becomes "a\(b".
QByteArray escaped(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return bytes;
}

// A program that does not start, takes over a minute or exits with an error gives an empty string,
// just like one that prints nothing.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

bool write(const QString &path, const QStringList &pageTexts, const QString &title)
{
    // Objects: 1 catalog, 2 page tree, 3 font, 4 info, then a page and its
    // content for every text.
    QList<QByteArray> objects;
    // Pages take the odd numbers from 5 and their contents the even ones after them: two texts
    // give pages 5 and 7, contents 6 and 8.
    QByteArray kids;
    for (int i = 0; i < pageTexts.size(); ++i)
        kids += QByteArray::number(5 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageTexts.size()) + " >>"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
            << "<< /Title (" + escaped(title) + ") >>";
    for (int i = 0; i < pageTexts.size(); ++i) {
        const QByteArray stream = "BT /F1 12 Tf 72 720 Td (" + escaped(pageTexts.at(i)) + ") Tj ET";
        objects
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents "
                + QByteArray::number(6 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream
                + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the table needs the byte where it starts.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes: ten digits and the ten characters that follow.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

QStringList pageTexts(const QString &pdfPath)
{
    const QString text
        = run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdfPath, QStringLiteral("-") });
    if (text.isEmpty())
        return {};
    // pdftotext ends each page with a form feed, so "A\fB\f" splits into three parts. Only the
    // last is dropped, which keeps blank pages before it in the count.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.trimmed();
    return pages;
}

QString title(const QString &pdfPath)
{
    static const QRegularExpression line(
        QStringLiteral("^Title:\\s*(.*)$"), QRegularExpression::MultilineOption);
    return line.match(run(QStringLiteral("pdfinfo"), { pdfPath })).captured(1).trimmed();
}

} // namespace PdfFixture
