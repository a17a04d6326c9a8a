#include "merge/post/EnvelopeFormat.h"

namespace {

// ISO 269 sizes. The window is the 90 x 45 mm one of DIN 680 / UNI window
// envelopes, on the right as Italian envelopes have it: 20 mm from the
// right edge and 15 mm above the bottom one, which keeps it clear of the
// stamp and the postmark at the top right.
EnvelopeFormat envelope(const char *name, double width, double height)
{
    constexpr double windowWidth = 90;
    constexpr double windowHeight = 45;
    constexpr double fromRight = 20;
    constexpr double fromBottom = 15;
    EnvelopeFormat format;
    format.name = QString::fromLatin1(name);
    format.widthMm = width;
    format.heightMm = height;
    format.window = QRectF(
        width - fromRight - windowWidth, height - fromBottom - windowHeight, windowWidth, windowHeight);
    format.sender = QRectF(10, 10, 80, 25);
    return format;
}

} // namespace

std::optional<EnvelopeFormat> EnvelopeFormat::parse(const QString &text, QString &error)
{
    const QString name = text.trimmed().toUpper();
    if (name == QLatin1String("DL"))
        return envelope("DL", 220, 110);
    if (name == QLatin1String("C5"))
        return envelope("C5", 229, 162);
    if (name == QLatin1String("C4"))
        return envelope("C4", 324, 229);
    error = QStringLiteral("Formato di busta non valido: \"%1\" (ammessi: DL, C5, C4)").arg(text);
    return std::nullopt;
}
