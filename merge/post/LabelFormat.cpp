/*
 * Turns the text a user gives for a label sheet into a checked grid, and works out where each
 * label of that grid lies on the page. Parsing tries the built-in names first, then the custom
 * pattern, whose numbers must pass the count, smallest size and page fit checks in turn. The first
 * failure fills the error text and ends the parse, so a returned format has at least one label and
 * fits A4.
 */
#include "merge/post/LabelFormat.h"

#include <QRegularExpression>

namespace {

struct BuiltIn
{
    const char *name;
    LabelFormat format;
};

// The common A4 sheets (Avery, Herma, Tico and their equals).
const BuiltIn builtIns[] = {
    { "3x7", { 3, 7, 70, 42.3 } },
    { "3x8", { 3, 8, 70, 37 } },
    { "2x7", { 2, 7, 99.1, 38.1 } },
    { "2x8", { 2, 8, 105, 37 } },
};

// Smaller than this, no address is readable.
constexpr double smallestWidthMm = 25;
constexpr double smallestHeightMm = 10;

// Four significant digits keep messages short: 42.3 stays "42.3" and 70 prints as "70".
QString number(double value)
{
    return QString::number(value, 'g', 4);
}

} // namespace

QRectF LabelFormat::labelRect(int index) const
{
    // Whatever the grid leaves free is halved between opposite edges. For 2x7 labels of 99.1 x
    // 38.1 mm, left is 5.9 and top 15.15, so index 3 (second column, second row) starts at 105,
    // 53.25.
    const double left = (pageWidthMm - columns * widthMm) / 2;
    const double top = (pageHeightMm - rows * heightMm) / 2;
    return { left + (index % columns) * widthMm, top + (index / columns) * heightMm, widthMm, heightMm };
}

std::optional<LabelFormat> LabelFormat::parse(const QString &text, QString &error)
{
    // Lower case lets "3X8" match, while the messages quote the text as typed.
    const QString trimmed = text.trimmed().toLower();
    for (const BuiltIn &builtIn : builtIns) {
        if (trimmed == QLatin1String(builtIn.name))
            return builtIn.format;
    }
    static const QRegularExpression custom(
        QStringLiteral("^(\\d{1,2})x(\\d{1,2}):(\\d+(?:[.,]\\d+)?)x(\\d+(?:[.,]\\d+)?)$"));
    const QRegularExpressionMatch match = custom.match(trimmed);
    if (!match.hasMatch()) {
        error = QStringLiteral("Formato di etichette non valido: \"%1\" (ammessi: %2, oppure "
                               "COLONNExRIGHE:LARGHEZZAxALTEZZA in millimetri)")
                    .arg(text, builtInNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto millimetres = [&](int group) {
        return match.captured(group).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    };
    LabelFormat format { match.captured(1).toInt(), match.captured(2).toInt(), millimetres(3),
        millimetres(4) };
    // The pattern lets zeros through, as in "0x8:70x37", and a zero count would break the division
    // by columns in labelRect().
    if (format.columns < 1 || format.rows < 1) {
        error = QStringLiteral("Formato di etichette non valido: \"%1\" (almeno una colonna e una riga)")
                    .arg(text);
        return std::nullopt;
    }
    if (format.widthMm < smallestWidthMm || format.heightMm < smallestHeightMm) {
        error = QStringLiteral("Etichette troppo piccole: %1 x %2 mm (almeno %3 x %4 mm)")
                    .arg(number(format.widthMm), number(format.heightMm), number(smallestWidthMm),
                        number(smallestHeightMm));
        return std::nullopt;
    }
    // The 0.01 mm of slack absorbs rounding in the products: three labels of 70.003 mm pass at
    // 210.009, three of 70.01 mm do not.
    if (format.columns * format.widthMm > pageWidthMm + 0.01
        || format.rows * format.heightMm > pageHeightMm + 0.01) {
        error = QStringLiteral("%1 etichette di %2 x %3 mm non stanno su un foglio A4 (210 x 297 mm)")
                    .arg(QStringLiteral("%1x%2").arg(format.columns).arg(format.rows), number(format.widthMm),
                        number(format.heightMm));
        return std::nullopt;
    }
    return format;
}

QStringList LabelFormat::builtInNames()
{
    QStringList names;
    for (const BuiltIn &builtIn : builtIns)
        names.append(QStringLiteral("%1 (%2 x %3 mm)")
                         .arg(QLatin1String(builtIn.name), number(builtIn.format.widthMm),
                             number(builtIn.format.heightMm)));
    return names;
}
