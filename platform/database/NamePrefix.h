#pragma once

#include <QStringView>
#include <string>

// The beginning of a name, as typed to find a client. Names are matched the
// way the client list sorts them: letter case ignored and accented letters as
// their base letters; apostrophes are ignored on both sides as well. So
// "loffi" finds "L'Officina di Nardò", "dellacqua" finds "Dell'Acqua
// Impianti", "elite" and "élite" both find "Élite Parrucchieri". Every other
// character stands for itself: nothing is a wildcard.
class NamePrefix
{
public:
    explicit NamePrefix(QStringView typed = {});

    // Nothing to look for (no text, or apostrophes only): every name matches.
    bool isEmpty() const { return m_letters.empty(); }

    bool matches(QStringView name) const;
    // The same for a name in UTF-8, as SQLite hands it over; ASCII names are
    // matched without converting them.
    bool matchesUtf8(const char *name, qsizetype size) const;

private:
    std::u16string m_letters; // what must come first, folded
};
