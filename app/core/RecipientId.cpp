/*
 * Reads the leading number of a client identifier, so "42/B" gives 42 and "1e3" gives 1000.
 */
#include "app/core/RecipientId.h"

#include <QRegularExpression>

namespace RecipientId {

double numericValue(const QString &id)
{
    static const QRegularExpression leadingNumber(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = leadingNumber.match(id);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    // A number too large for a double also gives 0.
    return ok ? value : 0;
}

} // namespace RecipientId
