/*
 * Reads the description of an A4 label sheet, checks that its labels can be printed, and works out
 * where each label lies. parse tries the built-in names first, then a shape written out in
 * numbers, and last the catalogue. Shapes in numbers and catalogue sheets pass through problem
 * before they are returned, while built-in ones are returned as they stand. All lengths are in
 * millimetres from the page's top left corner.
 */
#include "merge/post/LabelFormat.h"

#include "merge/post/LabelCatalogue.h"

#include <QRegularExpression>

namespace {

// A row with only the first five values is an edge-to-edge sheet; parse takes the four below only
// when pitchXMm is above zero.
struct BuiltIn
{
    const char *name;
    int columns;
    int rows;
    double widthMm;
    double heightMm;
    // The first label and the pitch of a sheet with gaps; none: edge to
    // edge, centred.
    double leftMm = 0;
    double topMm = 0;
    double pitchXMm = 0;
    double pitchYMm = 0;
};

// The common A4 sheets (Avery, Herma, Tico and their equals): edge to edge,
// but for the 2x7 one, whose columns have a gap (Avery L7163: 9.5 and 43 pt
// from the corner, 292 pt apart, as glabels-data has it).
const BuiltIn builtIns[] = {
    { "3x7", 3, 7, 70, 42.3 },
    { "3x8", 3, 8, 70, 37 },
    { "2x7", 2, 7, 99.1, 38.1, 9.5 * 25.4 / 72, 43 * 25.4 / 72, 292 * 25.4 / 72, 38.1 },
    { "2x8", 2, 8, 105, 37 },
};

// Smaller than this, no address is readable.
constexpr double smallestWidthMm = 25;
constexpr double smallestHeightMm = 10;
// Rounding in catalogues that give lengths in points or inches.
constexpr double slackMm = 0.05;

// A length as Italian texts write it, to a hundredth of a millimetre: "63,5", "70".
QString number(double value)
{
    // Rounded first, so that a pitch of 292 points, 103.0111 mm, shows as "103,01".
    return QString::number(qRound(value * 100) / 100.0, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString pair(double a, double b)
{
    return QStringLiteral("%1 x %2").arg(number(a), number(b));
}

const QString customForms = QStringLiteral(
    "COLONNExRIGHE:LARGHEZZAxALTEZZA o COLONNExRIGHE:LARGHEZZAxALTEZZA:SINISTRAxALTO:PASSOxPASSO in "
    "millimetri");

} // namespace

QRectF LabelFormat::labelRect(int index) const
{
    // Index 4 on the 3x8 sheet is column 1 of row 1, at x = 70 and y = 0.5 + 37 = 37.5. The
    // columns must not be zero; problem checks that before it calls this.
    return { firstMm.x() + (index % columns) * pitchMm.width(),
        firstMm.y() + (index / columns) * pitchMm.height(), widthMm, heightMm };
}

LabelFormat LabelFormat::centred(const QString &name, int columns, int rows, double widthMm, double heightMm)
{
    LabelFormat format;
    format.name = name;
    format.columns = columns;
    format.rows = rows;
    format.widthMm = widthMm;
    format.heightMm = heightMm;
    // 3x8 labels of 70 x 37 mm start at (210 - 210) / 2 = 0 and (297 - 296) / 2 = 0.5. A grid
    // larger than the page gets a negative corner, which problem refuses.
    format.firstMm = { (pageWidthMm - columns * widthMm) / 2, (pageHeightMm - rows * heightMm) / 2 };
    format.pitchMm = { widthMm, heightMm };
    return format;
}

QString LabelFormat::problem() const
{
    if (columns < 1 || rows < 1)
        return QStringLiteral("Formato di etichette non valido: \"%1\" (almeno una colonna e una riga)")
            .arg(name);
    if (widthMm < smallestWidthMm || heightMm < smallestHeightMm)
        return QStringLiteral("Etichette troppo piccole: %1 mm (almeno %2 mm)")
            .arg(pair(widthMm, heightMm), pair(smallestWidthMm, smallestHeightMm));
    // With a single column or row the pitch is not used, so it may be anything.
    if ((columns > 1 && pitchMm.width() < widthMm - slackMm)
        || (rows > 1 && pitchMm.height() < heightMm - slackMm))
        return QStringLiteral("Etichette di %1 mm sovrapposte: il passo (%2 mm) è minore dell'etichetta")
            .arg(pair(widthMm, heightMm), pair(pitchMm.width(), pitchMm.height()));
    // The checks above make sure that the pitch is no smaller than the label, so the last label
    // reaches furthest right and down, and testing it and the first corner covers the sheet.
    const QRectF last = labelRect(labelsPerSheet() - 1);
    if (firstMm.x() < -slackMm || firstMm.y() < -slackMm || last.right() > pageWidthMm + slackMm
        || last.bottom() > pageHeightMm + slackMm)
        return QStringLiteral("%1 etichette di %2 mm non stanno su un foglio A4 (210 x 297 mm)")
            .arg(QStringLiteral("%1x%2").arg(columns).arg(rows), pair(widthMm, heightMm));
    return {};
}

std::optional<LabelFormat> LabelFormat::parse(const QString &text, QString &error)
{
    // The catalogue is read only for a sheet named by its part number.
    static const QRegularExpression ownShape(
        QStringLiteral("^\\s*\\d+\\s*x\\s*\\d+"), QRegularExpression::CaseInsensitiveOption);
    // Such a text is never looked up in the catalogue, so an empty one will do and no template
    // file is read.
    if (ownShape.match(text).hasMatch())
        return parse(text, error, LabelCatalogue());
    return parse(text, error, LabelCatalogue::load(LabelCatalogue::installedFolder()));
}

std::optional<LabelFormat> LabelFormat::parse(
    const QString &text, QString &error, const LabelCatalogue &catalogue)
{
    error.clear();
    const QString trimmed = text.simplified().toLower();
    for (const BuiltIn &builtIn : builtIns) {
        if (trimmed != QLatin1String(builtIn.name))
            continue;
        LabelFormat format = centred(QString::fromLatin1(builtIn.name), builtIn.columns, builtIn.rows,
            builtIn.widthMm, builtIn.heightMm);
        // The corner and pitch of centred give way to those of the sheet with gaps.
        if (builtIn.pitchXMm > 0) {
            format.firstMm = { builtIn.leftMm, builtIn.topMm };
            format.pitchMm = { builtIn.pitchXMm, builtIn.pitchYMm };
        }
        return format;
    }
    const QString length = QStringLiteral("(\\d+(?:[.,]\\d+)?)");
    const QString lengths = length + QStringLiteral("x") + length;
    // Each %1 stands for a pair of lengths, so the groups are 1 and 2 for columns and rows, 3 and
    // 4 for the label, 5 and 6 for the first corner, 7 and 8 for the pitch. The last four come
    // together or not at all.
    static const QRegularExpression custom(
        QStringLiteral("^(\\d{1,2})x(\\d{1,2}):%1(?::%1:%1)?$").arg(lengths));
    static const QRegularExpression ownShape(QStringLiteral("^\\d+\\s*x\\s*\\d+"));
    // Blanks may stand anywhere in a shape: "3x8: 70 x 37" is read, and named, as "3x8:70x37".
    const QString compact = QString(trimmed).remove(QLatin1Char(' '));
    if (const QRegularExpressionMatch match = custom.match(compact); match.hasMatch()) {
        const auto millimetres = [&](int group) {
            return match.captured(group).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        };
        LabelFormat format = centred(
            compact, match.captured(1).toInt(), match.captured(2).toInt(), millimetres(3), millimetres(4));
        // "3x7:63,5x38,1:7,5x15,15:66x38,1" puts the last label's right edge at 7.5 + 2 * 66 +
        // 63.5 = 203 and its bottom at 15.15 + 7 * 38.1 = 281.85, which fits the page.
        if (match.hasCaptured(5)) {
            format.firstMm = { millimetres(5), millimetres(6) };
            format.pitchMm = { millimetres(7), millimetres(8) };
        }
        error = format.problem();
        if (!error.isEmpty())
            return std::nullopt;
        return format;
    }
    // A text that begins like a shape but does not read as one is reported as a mistake in the
    // shape, not as an unknown sheet.
    if (ownShape.match(trimmed).hasMatch() || trimmed.isEmpty()) {
        error = QStringLiteral("Formato di etichette non valido: \"%1\" (ammessi: %2, %3, oppure il codice "
                               "di un foglio: \"Avery L7160\", \"L7160\")")
                    .arg(text, builtInNames().join(QStringLiteral(", ")), customForms);
        return std::nullopt;
    }
    // Checked before the search, so that a missing package is not reported as an unknown sheet.
    if (catalogue.isEmpty()) {
        error
            = QStringLiteral("Foglio di etichette \"%1\": il catalogo dei fogli non è installato (pacchetto "
                             "glabels-data, in %2); senza, si possono usare %3 o %4")
                  .arg(text, LabelCatalogue::installedFolder(), builtInNames().join(QStringLiteral(", ")),
                      customForms);
        return std::nullopt;
    }
    const QList<LabelCatalogue::Sheet> found = catalogue.find(text);
    if (found.isEmpty()) {
        error = QStringLiteral("Foglio di etichette sconosciuto: \"%1\" (vedere --labels list TESTO)")
                    .arg(text);
        return std::nullopt;
    }
    // One part number of several brands is one sheet only if they agree.
    QStringList names;
    for (const LabelCatalogue::Sheet &sheet : found) {
        // The texts are compared rather than the numbers: rounded to hundredths, a width of 180
        // points equals one of 63.5 mm.
        if (sheet.format.geometryText() != found.first().format.geometryText())
            names.append(sheet.format.name);
    }
    if (!names.isEmpty()) {
        names.prepend(found.first().format.name);
        error = QStringLiteral("Il codice \"%1\" è di più fogli diversi: indicare anche la marca (%2)")
                    .arg(text, names.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // The catalogue also holds sheets with labels too small for an address. For a good sheet this
    // leaves the error empty.
    error = found.first().format.problem();
    if (!error.isEmpty())
        return std::nullopt;
    return found.first().format;
}

QStringList LabelFormat::builtInNames()
{
    QStringList names;
    for (const BuiltIn &builtIn : builtIns)
        names.append(QStringLiteral("%1 (%2 mm)")
                         .arg(QLatin1String(builtIn.name), pair(builtIn.widthMm, builtIn.heightMm)));
    return names;
}

QString LabelFormat::geometryText() const
{
    return QStringLiteral("%1x%2, %3 mm, il primo a %4 mm, passo %5 mm")
        .arg(columns)
        .arg(rows)
        .arg(
            pair(widthMm, heightMm), pair(firstMm.x(), firstMm.y()), pair(pitchMm.width(), pitchMm.height()));
}
