#pragma once

#include <QString>

// Whether a file another program wrote (an office, a PDF tool) is whole.
// Such programs may cut a file short on a full disk and still report
// success, so their output is checked before it replaces anything.
namespace WrittenFile {

// Why the file at `path` is not a whole file of `format` (an extension:
// "pdf", "docx"...), in Italian words, or empty when it is. A PDF must begin
// with its header and end with its end-of-file marker; a zip package
// (.docx, .odt) must end with its central directory, lying inside the
// file. Any other file must not be empty.
QString problem(const QString &path, const QString &format);

} // namespace WrittenFile
