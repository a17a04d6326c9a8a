// Prototypes built to exhaust the engine, timed with the memory they take:
//
//   bench_hostile bomb        content.xml of 400 MiB packed into a few hundred KiB
//   bench_hostile picture     a picture of 300 MiB packed small, merged into 10 copies
//   bench_hostile markers N   N markers in one paragraph, all replaced
//   bench_hostile spread N    N markers, one per paragraph, all replaced
//
// The prototype is written and merged by processes of their own, started
// from a small parent, so that the peak memory shown is the engine's alone
// (a forked child starts with its parent's peak).

#include "platform/document/Clipboard.h"
#include "platform/document/DocumentError.h"
#include "platform/document/OdfNamespaces.h"
#include "platform/document/TextDocument.h"
#include "tools/odtpack/OdtPack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

namespace {

QTextStream out(stdout);

const QString Marker = QStringLiteral("//RagioneSociale\\\\");

QByteArray content(const QByteArray &body)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)") + OdfNamespaces
        + R"( office:version="1.3"><office:body><office:text>)" + body
        + "</office:text></office:body></office:document-content>";
}

void writePackage(const QString &path, const QByteArray &body, const QByteArray &picture = {})
{
    QMap<QString, QByteArray> parts { { QStringLiteral("content.xml"), content(body) } };
    if (!picture.isEmpty())
        parts.insert(QStringLiteral("Pictures/big.png"), picture);
    if (!OdtPack::write(path, parts))
        qFatal("cannot write %s", qPrintable(path));
}

qint64 peakKiB()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Opens the prototype, pastes it `copies` times into a new document,
// replaces every marker and saves.
void merge(const QString &prototype, int copies, const QString &output)
{
    auto document = TextDocument::createEmpty();
    Clipboard clipboard;
    for (int i = 0; i < copies; ++i) {
        auto source = TextDocument::open(prototype);
        clipboard.setFragment(source->copy(source->range()));
        const TextRange copy = document->paste(document->range().collapsedToEnd(), clipboard.fragment());
        TextPosition from = copy.start();
        while (
            const auto inserted = document->replaceNext(copy, from, Marker, QStringLiteral("Rossi S.r.l.")))
            from = inserted->end();
        if (i + 1 < copies)
            document->insertPageBreak(copy.collapsedToEnd());
    }
    document->save(output);
}

bool write(const QString &kind, const QString &prototype, int count)
{
    if (kind == QLatin1String("bomb")) {
        writePackage(prototype, "<text:p>" + QByteArray(400 << 20, 'a') + "</text:p>");
    } else if (kind == QLatin1String("picture")) {
        writePackage(prototype,
            R"(<text:p><draw:frame draw:name="f" text:anchor-type="as-char" svg:width="1cm" )"
            R"(svg:height="1cm"><draw:image xlink:href="Pictures/big.png"/></draw:frame></text:p>)",
            QByteArray(300 << 20, '\0'));
    } else if (kind == QLatin1String("markers")) {
        writePackage(prototype, "<text:p>" + (Marker.toUtf8() + ' ').repeated(count) + "</text:p>");
    } else if (kind == QLatin1String("spread")) {
        writePackage(prototype, ("<text:p>" + Marker.toUtf8() + "</text:p>").repeated(count));
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--merge")) {
        const QString prototype = arguments.value(2);
        const int copies = arguments.value(3).toInt();
        const QString output = prototype + QStringLiteral(".uscita.odt");
        QElapsedTimer timer;
        timer.start();
        QString outcome;
        try {
            merge(prototype, copies, output);
            outcome = QStringLiteral("merged %1 copies, output %2 KiB")
                          .arg(copies)
                          .arg(QFileInfo(output).size() / 1024);
        } catch (const DocumentError &error) {
            outcome = QStringLiteral("refused: ") + error.description();
        }
        out << QStringLiteral("  %1 ms; peak memory %2 MiB; %3")
                   .arg(timer.elapsed())
                   .arg(peakKiB() / 1024)
                   .arg(outcome)
            << Qt::endl;
        return 0;
    }

    if (arguments.value(1) == QLatin1String("--write"))
        return write(arguments.value(2), arguments.value(3), arguments.value(4).toInt()) ? 0 : 2;

    const QString kind = arguments.value(1);
    const QString count = arguments.value(2, QStringLiteral("20000"));
    QTemporaryDir dir;
    const QString prototype = dir.filePath(QStringLiteral("prototipo.odt"));
    if (QProcess::execute(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--write"), kind, prototype, count })
        != 0) {
        out << "usage: bench_hostile bomb|picture|markers N|spread N" << Qt::endl;
        return 2;
    }
    const int copies = kind == QLatin1String("picture") ? 10 : 1;
    out << kind << ": prototype " << QFileInfo(prototype).size() / 1024 << " KiB" << Qt::endl;
    QProcess::execute(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--merge"), prototype, QString::number(copies) });
    return 0;
}
