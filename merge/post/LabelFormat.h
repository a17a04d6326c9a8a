#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class LabelCatalogue;

// A sheet of address labels: A4, COLUMNS x ROWS labels of one size, the
// first one's top left corner at `firstMm` and the next ones `pitchMm`
// apart (a pitch larger than the label leaves a gap).
struct LabelFormat
{
    static constexpr double pageWidthMm = 210;
    static constexpr double pageHeightMm = 297;

    QString name; // as the user chose it: "3x8", "Avery L7160", "3x7:63,5x38,1:7,5x15,15:66x38,1"
    int columns = 0;
    int rows = 0;
    double widthMm = 0;
    double heightMm = 0;
    QPointF firstMm;
    QSizeF pitchMm;

    int labelsPerSheet() const { return columns * rows; }
    // The label at `index` on its sheet (0: top left, row by row), in
    // millimetres from the page's top left corner.
    QRectF labelRect(int index) const;

    // COLUMNS x ROWS labels of WIDTH x HEIGHT, edge to edge, the grid
    // centred on the page.
    static LabelFormat centred(const QString &name, int columns, int rows, double widthMm, double heightMm);

    // One of:
    // - "3x7", "3x8", "2x8": the common sheets, edge to edge, centred; "2x7":
    //   99.1 x 38.1 mm labels as Avery L7163 places them, with a gap;
    // - "COLUMNSxROWS:WIDTHxHEIGHT" in millimetres ("3x8:70x37", a decimal
    //   point or comma): edge to edge, centred;
    // - "COLUMNSxROWS:WIDTHxHEIGHT:LEFTxTOP:PITCHXxPITCHY": the first label's
    //   top left corner and the distance from one label to the next;
    // - a sheet of `catalogue` by brand and part number ("Avery L7160") or
    //   by part number alone ("L7160", "J8160", any brand's).
    // On a mistake returns nullopt with one Italian line in `error`.
    static std::optional<LabelFormat> parse(
        const QString &text, QString &error, const LabelCatalogue &catalogue);
    // The same with the catalogue installed on this system, read only when
    // `text` names no shape of its own.
    static std::optional<LabelFormat> parse(const QString &text, QString &error);

    // Why these labels cannot be printed on an A4 sheet, or empty.
    QString problem() const;

    // The built-in sheets by name, for help texts: "3x8 (70 x 37 mm)".
    static QStringList builtInNames();

    // The geometry in words, as lists show it: "3x7, 63,5 x 38,1 mm, il primo
    // a 7,2 x 15,5 mm, passo 66 x 38,1 mm".
    QString geometryText() const;
};
