/*
 * Reads free text into a fax number and keeps its international and national forms. read first
 * filters the characters, then lets libphonenumber parse and validate; fill puts the forms into a
 * pattern.
 */
#include "merge/fax/FaxNumber.h"

#include <phonenumbers/phonenumberutil.h>
#include <string>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// Separators people write inside a number, besides digits and a leading "+".
bool isSeparator(QChar c)
{
    return c.isSpace() || QStringLiteral(".-/()").contains(c);
}

} // namespace

FaxNumber FaxNumber::read(const QString &text, const QString &region)
{
    FaxNumber number;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return number;
    // From here on the text is not empty, so each early return means Invalid; the default Missing
    // is left for empty text.
    number.m_verdict = Verdict::Invalid;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // Only ASCII digits pass, and "+" only in first place: "0832/123.456" goes on to the
        // parser, "0832 FAX" stops at the F.
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !isSeparator(c)
            && !(c == QLatin1Char('+') && i == 0))
            return number;
    }
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // Text that parses may still be no valid number, hence the second test.
    if (util.Parse(trimmed.toStdString(), region.toUpper().toStdString(), &parsed)
            != PhoneNumberUtil::NO_PARSING_ERROR
        || !util.IsValidNumber(parsed))
        return number;
    std::string e164;
    util.Format(parsed, PhoneNumberUtil::E164, &e164);
    std::string national;
    util.Format(parsed, PhoneNumberUtil::NATIONAL, &national);
    number.m_verdict = Verdict::Valid;
    number.m_e164 = QString::fromStdString(e164);
    // The national form as dialled, without the spaces libphonenumber groups it with.
    for (const char c : national) {
        // "0832 123456" becomes "0832123456"; the leading zero is kept.
        if (c >= '0' && c <= '9')
            number.m_national += QLatin1Char(c);
    }
    return number;
}

QString FaxNumber::fill(const QString &pattern) const
{
    QString filled = pattern;
    // For a number that is not valid all three forms are empty, so the markers simply vanish from
    // the text.
    filled.replace(QLatin1String("{e164}"), m_e164)
        .replace(QLatin1String("{cifre}"), digits())
        .replace(QLatin1String("{nazionale}"), m_national);
    return filled;
}

bool FaxNumber::isKnownRegion(const QString &region)
{
    // The library answers 0 for a region it does not know; "IT" gives 39. Lower case is accepted,
    // as in read.
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region.toUpper().toStdString()) != 0;
}
