#pragma once

#include <QString>

// A client's fax number as the archive holds it (Tele2, "Tel 2/Fax"), read
// with libphonenumber: a national number is taken in `region` (ISO 3166
// code, "IT" unless the fax settings say otherwise), one with "+" or "00"
// in its own country. Spaces, dots, dashes, slashes and brackets are
// allowed; letters are not (libphonenumber would dial them as a keypad's
// digits), nor anything that is no valid number of its country.
class FaxNumber
{
public:
    enum class Verdict
    {
        Valid,
        Missing, // "senza numero"
        Invalid, // "numero non valido"
    };

    static FaxNumber read(const QString &text, const QString &region = QStringLiteral("IT"));

    Verdict verdict() const { return m_verdict; }
    bool isValid() const { return m_verdict == Verdict::Valid; }
    // When valid: "+390832123456".
    const QString &e164() const { return m_e164; }
    // When valid: "390832123456".
    QString digits() const { return m_e164.mid(1); }
    // When valid: "0832123456", as it is dialled inside its country.
    const QString &national() const { return m_national; }

    // `pattern` with {e164}, {cifre} and {nazionale} replaced by this
    // number's forms; any other text is kept.
    QString fill(const QString &pattern) const;

    // Whether `region` is a region libphonenumber knows ("IT", "CH", ...).
    static bool isKnownRegion(const QString &region);

private:
    Verdict m_verdict = Verdict::Missing;
    QString m_e164;
    QString m_national;
};
