/*
 * Looks up envelope sizes by name and places the address window on them. parse fills a format from
 * the table, sender area included, and then has placeWindow set the window. placeWindow reads the
 * size and sender area of the format, so these have to be filled in first. It changes the window
 * only when the place is valid, and otherwise returns the reason and leaves the window as it was.
 */
#include "merge/post/EnvelopeFormat.h"

namespace {

// The window is the 90 x 45 mm one of DIN 680 / UNI window envelopes, 20 mm
// from the side and 15 mm above the bottom edge; on the right, as Italian
// envelopes mostly have it, it keeps clear of the stamp and the postmark at
// the top right.
constexpr double windowWidth = 90;
constexpr double windowHeight = 45;
constexpr double fromSide = 20;
constexpr double fromBottom = 15;

struct Size
{
    // In capitals, because parse puts the text it looks up in capitals before comparing.
    const char *name;
    double width;
    double height;
};

// ISO 269 sizes, landscape.
const Size sizes[] = {
    { "DL", 220, 110 },
    { "C5/6", 229, 114 },
    { "C6", 162, 114 },
    { "C5", 229, 162 },
    { "C4", 324, 229 },
};

QString number(double value)
{
    // Six significant digits without trailing zeros: 110 gives "110" and 31.5 gives "31,5".
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

std::optional<EnvelopeFormat> EnvelopeFormat::parse(const QString &text, QString &error)
{
    const QString name = text.trimmed().toUpper();
    for (const Size &size : sizes) {
        if (name != QLatin1String(size.name))
            continue;
        EnvelopeFormat format;
        format.name = QString::fromLatin1(size.name);
        format.widthMm = size.width;
        format.heightMm = size.height;
        format.sender = QRectF(10, 10, 80, 25);
        format.placeWindow(QStringLiteral("right"));
        return format;
    }
    QStringList names;
    for (const Size &size : sizes)
        names.append(QString::fromLatin1(size.name));
    error = QStringLiteral("Formato di busta non valido: \"%1\" (ammessi: %2)")
                .arg(text, names.join(QStringLiteral(", ")));
    return std::nullopt;
}

QStringList EnvelopeFormat::names()
{
    QStringList names;
    for (const Size &size : sizes)
        names.append(QStringLiteral("%1 (%2 x %3 mm)")
                         .arg(QLatin1String(size.name), number(size.width), number(size.height)));
    return names;
}

QString EnvelopeFormat::placeWindow(const QString &where)
{
    const QString side = where.trimmed().toLower();
    // On a DL this is 110 - 15 - 45 = 50, and "right" starts at 220 - 20 - 90 = 110. DL is the
    // lowest size and the sender area ends at 35 mm, so the two fixed sides need none of the
    // checks below.
    const double top = heightMm - fromBottom - windowHeight;
    if (side == QLatin1String("right")) {
        window = QRectF(widthMm - fromSide - windowWidth, top, windowWidth, windowHeight);
        return {};
    }
    if (side == QLatin1String("left")) {
        window = QRectF(fromSide, top, windowWidth, windowHeight);
        return {};
    }
    const QStringList parts = side.split(QLatin1Char(','));
    bool xOk = false;
    bool yOk = false;
    const QPointF corner(parts.value(0).trimmed().toDouble(&xOk), parts.value(1).trimmed().toDouble(&yOk));
    // Without a comma the second part is empty and does not convert; the count refuses a third
    // part, as in "12,5,40".
    if (parts.size() != 2 || !xOk || !yOk)
        return QStringLiteral("Finestra della busta non valida: \"%1\" (ammessi: left, right, oppure X,Y in "
                              "millimetri dall'angolo in alto a sinistra)")
            .arg(where);
    const QRectF placed(corner, QSizeF(windowWidth, windowHeight));
    // Edges may coincide: on a DL, "130,65" still fits, ending at exactly 220 and 110 mm.
    if (!QRectF(0, 0, widthMm, heightMm).contains(placed))
        return QStringLiteral("La finestra di %1 x %2 mm a %3,%4 mm esce dalla busta %5 (%6 x %7 mm)")
            .arg(number(windowWidth), number(windowHeight), number(corner.x()), number(corner.y()), name,
                number(widthMm), number(heightMm));
    // Touching is no overlap: a window that starts at x = 90, where the sender area ends, is
    // accepted.
    if (placed.intersects(sender))
        return QStringLiteral(
            "La finestra a %1,%2 mm copre il mittente (in alto a sinistra, fino a %3,%4 mm)")
            .arg(number(corner.x()), number(corner.y()), number(sender.right()), number(sender.bottom()));
    window = placed;
    return {};
}
