#pragma once

#include <QString>
#include <QStringList>

// Small ODF text documents for the office tests, written and read without
// the office.
namespace OdfFiles {

// Writes an .odt holding one paragraph per entry.
void writeOdt(const QString &path, const QStringList &paragraphs);

// The text of every paragraph and heading of an .odt's body, in order.
// Empty when the file is not an ODF package.
QStringList paragraphs(const QString &path);

} // namespace OdfFiles
