#pragma once

#include <QByteArray>

// The print settings a document carries in its settings.xml, which the
// office follows when it prints the document or makes a PDF of it.
namespace PrintSettings {

// `settings` (the bytes of a settings.xml; empty when the document has
// none) with the office's "print automatically inserted blank pages" set
// to `printBlankPages`, every other setting kept. A settings.xml that
// cannot be read gives way to one holding only this setting: settings are
// no content of the document.
QByteArray withBlankPages(const QByteArray &settings, bool printBlankPages);

} // namespace PrintSettings
