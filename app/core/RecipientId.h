#pragma once

#include <QString>

namespace RecipientId {

// The number a client identifier begins with, leading blanks ignored; 0 when
// it does not begin with a number. "0042" and "42" are the same client.
double numericValue(const QString &id);

} // namespace RecipientId
