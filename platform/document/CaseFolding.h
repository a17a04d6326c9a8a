#pragma once

#include <QString>

namespace CaseFolding {

// Simple case folding that keeps the length, so offsets in the folded text
// are offsets in the text.
QString fold(const QString &text);

} // namespace CaseFolding
