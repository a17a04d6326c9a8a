/*
 * Builds file names within fixed limits from a letter's ID, name and targa, or from a free text.
 * The pieces go through cleaned(), which replaces what a name can't hold, and those that may run
 * long through clipped(); the stem loses its trailing dots before the extension is added. next()
 * builds on of() and remembers in m_taken what it gave out, so one object must serve the whole
 * run.
 */
#include "merge/core/LetterFileName.h"

#include "archive/core/Recipient.h"

#include <QStringList>
#include <algorithm>

namespace {

// Room kept for the " (n)" that tells apart two letters of the same name.
constexpr int suffixRoom = 8;
constexpr int maxTargaCharacters = 30;

bool isForbidden(QChar c)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    return reserved.contains(c) || c.category() == QChar::Other_Control;
}

// A surrogate pair is copied as one character, while a lone half, which has no UTF-8 form, becomes
// "_". Replacing comes before trimming, so a tab at the end turns into "_" and stays.
QString cleaned(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
        } else if (c.isSurrogate() || isForbidden(c)) {
            result.append(QLatin1Char('_'));
        } else {
            result.append(c);
        }
    }
    return result.trimmed();
}

int utf8Size(const QString &text)
{
    return int(text.toUtf8().size());
}

// The longest start of `text` within both limits (characters counted as
// UTF-16 units, as Windows counts them), never cutting a character in two,
// without blanks at its end.
QString clipped(const QString &text, int characters, int bytes)
{
    // `end` moves by whole characters: an emoji of 2 UTF-16 units and 4 bytes goes in entirely or
    // not at all.
    qsizetype end = 0;
    int used = 0;
    while (end < text.size()) {
        const qsizetype width = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        const int size = utf8Size(text.mid(end, width));
        if (end + width > characters || used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return text.left(end).trimmed();
}

// "S.n.c..pdf" would read as a double extension, and Windows drops dots and
// blanks at the end of a name anyway.
QString withoutTrailingDots(QString stem)
{
    while (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return stem;
}

} // namespace

QString LetterFileName::safe(const QString &name, const QString &extension)
{
    const QString ending = QLatin1Char('.') + extension;
    QString stem = cleaned(name);
    // An ending already there goes first, so "a.PDF" gives "a.pdf" and not "a.PDF.pdf".
    if (stem.endsWith(ending, Qt::CaseInsensitive))
        stem.chop(ending.size());
    stem
        = withoutTrailingDots(clipped(stem, maxCharacters - int(ending.size()), maxBytes - utf8Size(ending)));
    return (stem.isEmpty() ? QStringLiteral("lettera") : stem) + ending;
}

QString LetterFileName::of(const Recipient &recipient, const QString &extension, int idWidth)
{
    const QString ending = QLatin1Char('.') + extension;
    QString id = cleaned(recipient.clientId.text());
    if (recipient.clientId.isValid())
        id = id.rightJustified(idWidth, QLatin1Char('0'));
    const QString targa = clipped(cleaned(recipient.targa), maxTargaCharacters, maxBytes / 4);
    // Holds all but the name, with both separators around its empty place. ID "00042", targa
    // "AB123CD" and ".pdf" take 5 + 6 + 7 + 4 = 22, which leaves the name 120 - 22 - 8 = 90
    // characters.
    QString fixed = id;
    if (!targa.isEmpty())
        fixed += QStringLiteral(" -  - ") + targa;
    const int nameCharacters = maxCharacters - int(fixed.size() + ending.size()) - suffixRoom;
    const int nameBytes = maxBytes - utf8Size(fixed + ending) - suffixRoom;
    const QString name
        = clipped(cleaned(recipient.name), std::max(nameCharacters, 0), std::max(nameBytes, 0));

    QStringList parts { id };
    if (!name.isEmpty())
        parts.append(name);
    if (!targa.isEmpty())
        parts.append(targa);
    return withoutTrailingDots(parts.join(QStringLiteral(" - "))) + ending;
}

LetterFileName::LetterFileName(const QList<Recipient> &letters)
{
    // IDs "7" and "1305" give width 4, so the first is written "0007".
    for (const Recipient &letter : letters) {
        if (letter.clientId.isValid())
            m_idWidth = std::max(m_idWidth, int(letter.clientId.text().size()));
    }
}

QString LetterFileName::next(const Recipient &recipient, const QString &extension)
{
    const QString name = of(recipient, extension, m_idWidth);
    QString candidate = name;
    const qsizetype stemSize = name.size() - extension.size() - 1;
    // The number goes between stem and extension, and the numbered name is remembered too, so a
    // later letter whose own name reads the same moves on to the next number.
    for (int n = 2; m_taken.contains(candidate.toCaseFolded()); ++n)
        candidate = name.left(stemSize) + QStringLiteral(" (%1)").arg(n) + name.mid(stemSize);
    m_taken.insert(candidate.toCaseFolded());
    return candidate;
}
