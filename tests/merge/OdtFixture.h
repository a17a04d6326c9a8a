#pragma once

#include <QString>
#include <QStringList>

// Small .odt prototypes for the tests, and a look inside written ones.
namespace OdtFixture {

// A one-section document: one paragraph per entry; `headerText`, when
// given, is the page header of its page style. Returns false on failure.
bool write(const QString &path, const QStringList &paragraphs, const QString &headerText = {});

// One entry of an .odt package as text (empty when missing).
QString readPart(const QString &odtPath, const QString &partName);

// How many top-level blocks of the body start a new page (the first one
// does not count): "fo:break-before" page, or a master page of their own,
// or a "fo:break-after" page on the block before (also after the last).
int pageBreakCount(const QString &odtPath);

} // namespace OdtFixture
