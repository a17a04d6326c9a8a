#include "merge/post/FittedText.h"

#include <cmath>
#include <limits>

namespace {

constexpr double mmPerPoint = 25.4 / 72.0;
constexpr double allowance = 1.04;
constexpr double sizeStep = 0.5;

// Advance widths of Liberation Sans in thousandths of an em, for the
// printable ASCII characters from the blank on.
constexpr short asciiWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // ' ' to '/'
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, // digits
    278, 278, 584, 584, 584, 556, 1015, // ':' to '@'
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, // A to M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, // N to Z
    278, 278, 278, 469, 556, 333, // '[' to '`'
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, // a to m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, // n to z
    334, 260, 334, 584, // '{' to '~'
};

double characterEms(QChar c)
{
    // Accented letters are as wide as their base letter.
    if (c.unicode() > 126 && c.decompositionTag() != QChar::NoDecomposition && !c.decomposition().isEmpty())
        c = c.decomposition().at(0);
    if (c.unicode() >= 32 && c.unicode() <= 126)
        return asciiWidths[c.unicode() - 32] / 1000.0;
    // Anything else as the widest common letters, to err on the safe side.
    return 0.833;
}

// `line` broken into lines no wider than `widthMm`.
QStringList wrap(const QString &line, double widthMm, double pointSize)
{
    QStringList wrapped;
    QString current;
    const auto fits = [&](const QString &text) { return FittedText::widthMm(text, pointSize) <= widthMm; };
    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        if (!current.isEmpty())
            wrapped.append(current);
        current = word;
        // A word wider than the box is broken where it has to be.
        while (!fits(current)) {
            int length = 1;
            while (length < current.size() && fits(current.left(length + 1)))
                ++length;
            wrapped.append(current.left(length));
            current = current.mid(length);
        }
    }
    if (!current.isEmpty())
        wrapped.append(current);
    return wrapped;
}

} // namespace

double FittedText::widthMm(const QString &text, double pointSize)
{
    double ems = 0;
    for (const QChar c : text)
        ems += characterEms(c);
    return ems * pointSize * mmPerPoint * allowance;
}

FittedText FittedText::fit(const QStringList &lines, double widthMm, double heightMm, double largestPt,
    double smallestPt, int maxLines)
{
    const qsizetype mostLines = maxLines > 0 ? maxLines : std::numeric_limits<qsizetype>::max();
    FittedText fitted;
    QList<double> sizes;
    for (double size = largestPt; size > smallestPt; size -= sizeStep)
        sizes.append(size);
    sizes.append(smallestPt);
    for (const double size : sizes) {
        fitted.pointSize = size;
        fitted.lineHeightPt = size * lineSpacing;
        fitted.lines.clear();
        for (const QString &line : lines)
            fitted.lines += wrap(line, widthMm, size);
        if (fitted.lines.size() * fitted.lineHeightPt * mmPerPoint <= heightMm
            && fitted.lines.size() <= mostLines)
            return fitted;
    }
    const auto room
        = std::min(mostLines, qsizetype(std::floor(heightMm / (fitted.lineHeightPt * mmPerPoint))));
    fitted.cut = true;
    fitted.lines = fitted.lines.mid(0, std::max<qsizetype>(room, 0));
    return fitted;
}
