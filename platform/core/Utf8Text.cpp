/*
 * Decodes bytes strictly, and words the refusal.
 */
#include "platform/core/Utf8Text.h"

#include <QDir>
#include <QStringDecoder>

std::optional<QString> Utf8Text::decode(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error, not input awaiting more.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString Utf8Text::notUtf8(const QString &path)
{
    return QStringLiteral("Il file %1 non è in UTF-8").arg(QDir::toNativeSeparators(path));
}
