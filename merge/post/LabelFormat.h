#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

// A sheet of address labels: A4, COLUMNS x ROWS labels of one size, the
// whole grid centred on the page.
struct LabelFormat
{
    static constexpr double pageWidthMm = 210;
    static constexpr double pageHeightMm = 297;

    int columns = 0;
    int rows = 0;
    double widthMm = 0;
    double heightMm = 0;

    int labelsPerSheet() const { return columns * rows; }
    // The label at `index` on its sheet (0: top left, row by row), in
    // millimetres from the page's top left corner.
    QRectF labelRect(int index) const;

    // "3x8" and the other common sheets, or "COLUMNSxROWS:WIDTHxHEIGHT" in
    // millimetres ("3x8:70x37", a decimal point or comma). On a mistake
    // returns nullopt with one Italian line in `error`.
    static std::optional<LabelFormat> parse(const QString &text, QString &error);

    // The built-in sheets by name, for help texts: "3x8 (70 x 37 mm)".
    static QStringList builtInNames();
};
