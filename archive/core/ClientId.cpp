/*
 * Decides once, at construction, whether a text is a client number, and keeps both the text and
 * the number. Comparison, hashing and the query parameter then all follow that verdict.
 */
#include "archive/core/ClientId.h"

#include "platform/database/DatabaseError.h"

#include <QHashFunctions>

namespace {

// Eighteen nines still fit in a qint64, so toLongLong cannot overflow; nineteen digits might.
constexpr int maxDigits = 18;

bool allDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text) {
        // A sign is refused too, so fromNumber(-5) gives an invalid identifier with the text "-5".
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

ClientId::ClientId(const QString &text)
    : m_text(text.trimmed())
    , m_valid(allDigits(m_text))
{
    if (m_valid)
        m_number = m_text.toLongLong();
}

ClientId ClientId::fromNumber(qint64 number)
{
    return ClientId(QString::number(number));
}

QVariant ClientId::sqlValue() const
{
    if (!m_valid)
        throw ParameterError(
            QStringLiteral("Tipo di dati non corrispondente nell'espressione criterio: '%1' non è un numero.")
                .arg(m_text));
    return m_number;
}

bool ClientId::operator==(const ClientId &other) const
{
    if (m_valid != other.m_valid)
        return false;
    return m_valid ? m_number == other.m_number : m_text == other.m_text;
}

size_t qHash(const ClientId &id, size_t seed)
{
    // Must follow operator==: "0042" and "42" are equal, so both hash the number 42.
    return id.isValid() ? qHash(id.number(), seed) : qHash(id.text(), seed);
}
