#include "platform/core/WrittenFile.h"

#include <QFile>
#include <QtEndian>

namespace WrittenFile {

namespace {

// A PDF ends with "%%EOF" and at most a line end or a few blanks after it;
// readers look for it in the last kilobyte.
QString pdfProblem(QFile &file)
{
    if (file.read(5) != "%PDF-")
        return QStringLiteral("non è un PDF");
    const qint64 tail = std::min<qint64>(file.size(), 1024);
    file.seek(file.size() - tail);
    if (!file.read(tail).contains("%%EOF"))
        return QStringLiteral("il PDF è incompleto");
    return {};
}

// The end of central directory record: 22 bytes and a comment of up to
// 64 KiB, found from the end.
QString zipProblem(QFile &file)
{
    const QString incomplete = QStringLiteral("il documento è incompleto");
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, 22 + 0xffff);
    file.seek(size - tail);
    const QByteArray end = file.read(tail);
    for (qsizetype at = end.size() - 22; at >= 0; --at) {
        if (end.at(at) != 'P' || !end.mid(at, 4).startsWith("PK\x05\x06"))
            continue;
        const auto *record = reinterpret_cast<const uchar *>(end.constData() + at);
        const quint16 entries = qFromLittleEndian<quint16>(record + 10);
        const quint32 directorySize = qFromLittleEndian<quint32>(record + 12);
        const quint32 directoryOffset = qFromLittleEndian<quint32>(record + 16);
        const qint64 recordOffset = size - tail + at;
        // Zip64 keeps the real numbers in a record of its own.
        if (directoryOffset == 0xffffffff)
            return {};
        if (entries == 0 || qint64(directoryOffset) + directorySize != recordOffset)
            return incomplete;
        return {};
    }
    return incomplete;
}

} // namespace

QString problem(const QString &path, const QString &format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("il file non si può leggere");
    if (file.size() == 0)
        return QStringLiteral("il file è vuoto");
    const QString suffix = format.toLower();
    if (suffix == QLatin1String("pdf"))
        return pdfProblem(file);
    if (suffix == QLatin1String("docx") || suffix == QLatin1String("odt") || suffix == QLatin1String("zip"))
        return zipProblem(file);
    return {};
}

} // namespace WrittenFile
