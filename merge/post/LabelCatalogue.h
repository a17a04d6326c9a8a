#pragma once

#include "merge/post/LabelFormat.h"

#include <QList>
#include <QString>

// The label sheets Linux label programs share: glabels-data's templates
// (brand, part number, description, geometry in points or with a unit),
// read once from their folder. Only A4 sheets of rectangular labels with
// one regular layout are kept; an entry that is "equivalent" to another
// part of its brand takes that part's geometry.
class LabelCatalogue
{
public:
    struct Sheet
    {
        QString brand;
        QString part;
        QString description;
        LabelFormat format; // named "BRAND PART"
    };

    // Where Debian's glabels-data installs the templates.
    static QString installedFolder();

    // Every *-templates.xml of `folder`; a folder that is missing gives an
    // empty catalogue, a file that does not parse is left out.
    static LabelCatalogue load(const QString &folder);

    bool isEmpty() const { return m_sheets.isEmpty(); }
    const QList<Sheet> &sheets() const { return m_sheets; }

    // The sheets `text` names: "BRAND PART" or a PART alone (letter case and
    // blanks ignored). Several when a part number alone is several brands'.
    QList<Sheet> find(const QString &text) const;

    // The sheets whose brand, part or description contain `text` (all of
    // them when it is empty), by brand and part.
    QList<Sheet> matching(const QString &text) const;

private:
    QList<Sheet> m_sheets;
};
