/*
 * Reads label sheet templates from XML files into a sorted list and looks sheets up in it by name
 * or by a piece of text. load takes each template through geometry, which turns its lengths into
 * millimetres and refuses layouts the program cannot describe. Entries that only refer to another
 * part wait until all files are read. find and matching then compare texts through key, so letter
 * case and repeated blanks make no difference.
 */
#include "merge/post/LabelCatalogue.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <pugixml.hpp>

namespace {

// A length of the templates in millimetres: points without a unit, or
// with "pt", "mm", "cm", "in"; nullopt when it is none of those.
std::optional<double> millimetres(const char *text)
{
    // Takes "63.5mm", ".5in" or "-3"; a decimal comma, another unit or an empty text (an attribute
    // that is missing) does not match.
    static const QRegularExpression length(QStringLiteral("^\\s*(-?\\d*\\.?\\d+)\\s*(pt|mm|cm|in|)\\s*$"));
    const QRegularExpressionMatch match = length.match(QString::fromUtf8(text));
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit == QLatin1String("mm"))
        return value;
    if (unit == QLatin1String("cm"))
        return value * 10;
    if (unit == QLatin1String("in"))
        return value * 25.4;
    // No unit or "pt": 180 points are 180 * 25.4 / 72 = 63.5 mm.
    return value * 25.4 / 72;
}

QString key(const QString &text)
{
    // "AVERY  L7160" and "Avery L7160" both give "avery l7160". Both sides of a comparison have to
    // go through here.
    return text.simplified().toLower();
}

// The geometry of one template element, when it is an A4 sheet of
// rectangles in one regular layout.
std::optional<LabelFormat> geometry(const pugi::xml_node &templateNode)
{
    const QString size = QString::fromUtf8(templateNode.attribute("size").value()).toLower();
    if (size != QLatin1String("a4") && size != QLatin1String("iso_a4"))
        return std::nullopt;
    const pugi::xml_node label = templateNode.child("Label-rectangle");
    // LabelFormat describes a single grid, so a label with no Layout, or with several, is refused.
    if (!label || std::distance(label.children("Layout").begin(), label.children("Layout").end()) != 1)
        return std::nullopt;
    const pugi::xml_node layout = label.child("Layout");
    const std::optional<double> width = millimetres(label.attribute("width").value());
    const std::optional<double> height = millimetres(label.attribute("height").value());
    const std::optional<double> x0 = millimetres(layout.attribute("x0").value());
    const std::optional<double> y0 = millimetres(layout.attribute("y0").value());
    const std::optional<double> dx = millimetres(layout.attribute("dx").value());
    const std::optional<double> dy = millimetres(layout.attribute("dy").value());
    // as_int gives 0 for a missing or unreadable attribute, which the check below refuses.
    const int columns = layout.attribute("nx").as_int();
    const int rows = layout.attribute("ny").as_int();
    if (!width || !height || !x0 || !y0 || !dx || !dy || columns < 1 || rows < 1)
        return std::nullopt;
    LabelFormat format;
    format.columns = columns;
    format.rows = rows;
    format.widthMm = *width;
    format.heightMm = *height;
    format.firstMm = { *x0, *y0 };
    // A single column or row has no pitch to speak of.
    format.pitchMm = { columns > 1 ? *dx : *width, rows > 1 ? *dy : *height };
    return format;
}

} // namespace

QString LabelCatalogue::installedFolder()
{
    return QStringLiteral("/usr/share/libglabels-3.0/templates");
}

LabelCatalogue LabelCatalogue::load(const QString &folder)
{
    LabelCatalogue catalogue;
    struct Equivalent
    {
        QString brand;
        QString part;
        QString of;
    };
    QList<Equivalent> equivalents;
    // Positions in m_sheets by key. They hold only while sheets are appended, so the list must not
    // be sorted before the equivalents are resolved.
    QHash<QString, qsizetype> byBrandAndPart;
    const QStringList files
        = QDir(folder).entryList({ QStringLiteral("*-templates.xml") }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        pugi::xml_document document;
        if (!document.load_file(QFile::encodeName(QDir(folder).filePath(file)).constData()))
            continue;
        for (const pugi::xml_node &node : document.child("Glabels-templates").children("Template")) {
            const QString brand = QString::fromUtf8(node.attribute("brand").value()).simplified();
            const QString part = QString::fromUtf8(node.attribute("part").value()).simplified();
            if (brand.isEmpty() || part.isEmpty())
                continue;
            // Put off until every file is read, because the part it refers to may come later. Such
            // an entry needs no geometry of its own.
            if (const char *of = node.attribute("equiv").value(); *of) {
                equivalents.append({ brand, part, QString::fromUtf8(of).simplified() });
                continue;
            }
            std::optional<LabelFormat> format = geometry(node);
            if (!format)
                continue;
            format->name = brand + QLatin1Char(' ') + part;
            byBrandAndPart.insert(key(format->name), catalogue.m_sheets.size());
            catalogue.m_sheets.append(
                { brand, part, QString::fromUtf8(node.attribute("_description").value()), *format });
        }
    }
    for (const Equivalent &equivalent : std::as_const(equivalents)) {
        const qsizetype original
            = byBrandAndPart.value(key(equivalent.brand + QLatin1Char(' ') + equivalent.of), -1);
        if (original < 0)
            continue;
        // A copy, since appending to the list may move its elements. The description stays that of
        // the original part; only the part number and the name change.
        Sheet sheet = catalogue.m_sheets.at(original);
        sheet.part = equivalent.part;
        sheet.format.name = equivalent.brand + QLatin1Char(' ') + equivalent.part;
        catalogue.m_sheets.append(sheet);
    }
    // Last, as it makes the positions in byBrandAndPart stale. find and matching keep this order
    // in what they return.
    std::sort(catalogue.m_sheets.begin(), catalogue.m_sheets.end(), [](const Sheet &a, const Sheet &b) {
        return QString::compare(a.format.name, b.format.name, Qt::CaseInsensitive) < 0;
    });
    return catalogue;
}

QList<LabelCatalogue::Sheet> LabelCatalogue::find(const QString &text) const
{
    const QString wanted = key(text);
    QList<Sheet> found;
    for (const Sheet &sheet : m_sheets) {
        // A full name settles the search, even if part numbers equal to the text were collected
        // before.
        if (key(sheet.format.name) == wanted)
            return { sheet };
        if (key(sheet.part) == wanted)
            found.append(sheet);
    }
    return found;
}

QList<LabelCatalogue::Sheet> LabelCatalogue::matching(const QString &text) const
{
    const QString wanted = key(text);
    QList<Sheet> found;
    for (const Sheet &sheet : m_sheets) {
        // Brand, part and description are searched as one text, so "avery l71" finds the Avery
        // parts that begin with L71. An empty text is contained in each of them.
        if (key(sheet.format.name + QLatin1Char(' ') + sheet.description).contains(wanted))
            found.append(sheet);
    }
    return found;
}
