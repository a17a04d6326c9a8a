#pragma once

#include <QStringList>

// Lines of text made to fit a box: wrapped at blanks (a word wider than the
// box is broken), then set smaller, down to a floor; what still does not fit
// is cut. Widths are those of Liberation Sans (the metrics of Arial and
// Helvetica), the font the documents name, so the office lays the lines out
// as they were measured here; a small allowance covers rounding.
struct FittedText
{
    QStringList lines; // as they are to be set, one paragraph each
    double pointSize = 0;
    double lineHeightPt = 0;
    bool cut = false; // some text did not fit even at the floor

    // The line height is `lineSpacing` times the size.
    static constexpr double lineSpacing = 1.2;

    // At most `maxLines` lines once wrapped (0: as many as the box holds).
    static FittedText fit(const QStringList &lines, double widthMm, double heightMm, double largestPt,
        double smallestPt, int maxLines = 0);

    // The width of `text` at `pointSize`, in millimetres.
    static double widthMm(const QString &text, double pointSize);
};
