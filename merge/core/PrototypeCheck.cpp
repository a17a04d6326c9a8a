/*
 * Finds text that resembles a marker but would stay in the letter as typed, and words a note in
 * Italian about each find. ofPrototype() and ofMessage() split their input into texts and pass
 * each to ofText(), which makes two passes: checkCandidates() judges slash-and-backslash shapes by
 * a loose pattern, with meaningOf() working out the marker intended, and checkBlocks() reports
 * openings and ends without a partner. Both append to one list, so a text's badly written markers
 * come before its unpaired ones.
 */
#include "merge/core/PrototypeCheck.h"

#include "merge/core/MarkerBlocks.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/core/MergedDocument.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

// The words of block markers: same() recognises them in either letter case, and suggestions are
// built from this spelling.
const QString endWord = QStringLiteral("FINE");
const QString ifWord = QStringLiteral("SE");
const QString notWord = QStringLiteral("NON");
const QChar lineBreakShown(0x21B5); // ↵

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int editDistance(const QString &a, const QString &b)
{
    // Counts the insertions, deletions and substitutions that turn `a` into `b`, holding two rows
    // of the table instead of all of it. previous[j] starts as the cost of building the first j
    // characters of `b` from nothing.
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[j] = std::min({ previous[j] + 1, current[j - 1] + 1, substitution });
        }
        // The finished row becomes `previous`, which is why the result is read there after the
        // loop. With an empty `a` the loop does not run and the answer is b.size().
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// The field key (or FINE) nearest to `word`, close enough to be a typing
// mistake of it; empty when none is.
QString nearestKey(const QString &word)
{
    const QString folded = word.toCaseFolded();
    // One edit is forgiven up to 5 letters, two up to 10 and three beyond. RagioneSocial has 13
    // letters and is one insertion away from RagioneSociale, so it is matched; FIEN is two edits
    // away from FINE, over its limit of one.
    const int allowed = folded.size() <= 5 ? 1 : folded.size() <= 10 ? 2 : 3;
    QString best;
    // Starting one above the limit makes the strict comparison below reject whatever is too far.
    // On a tie the earlier candidate stays, and FINE is the first of them.
    int bestDistance = allowed + 1;
    QStringList candidates { endWord };
    for (const MarkerField &field : MarkerCatalogue::fields())
        candidates.append(field.designerKey);
    for (const QString &candidate : std::as_const(candidates)) {
        const int distance = editDistance(folded, candidate.toCaseFolded());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

bool isKey(const QString &word)
{
    return MarkerCatalogue::fieldFor(word) != nullptr;
}

// The designer's spelling of a known key.
QString keyAsDesigned(const QString &word)
{
    const MarkerField *field = MarkerCatalogue::fieldFor(word);
    return field ? field->designerKey : word;
}

QString context(const QString &text, qsizetype from, qsizetype length)
{
    constexpr int around = 28;
    qsizetype start = std::max<qsizetype>(0, from - around);
    // For a find of 10 characters at 50 in a text of 100, the window is 22 to 88 before it shrinks
    // to whole words.
    qsizetype end = std::min<qsizetype>(text.size(), from + length + around);
    // Whole words at both ends.
    while (start > 0 && start < from && !text.at(start - 1).isSpace())
        ++start;
    // Stops at the find itself: a long run without blanks beside it drops out of the context,
    // while the find is never shortened.
    while (end < text.size() && end > from + length && !text.at(end).isSpace())
        --end;
    QString shown = text.mid(start, end - start);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // U+FFFC is Unicode's object replacement character; it marks an embedded object and has
    // nothing to show in a line of text.
    shown.remove(QChar(0xFFFC));
    shown = shown.simplified();
    if (start > 0)
        shown.prepend(QStringLiteral("… "));
    if (end < text.size())
        shown.append(QStringLiteral(" …"));
    return shown;
}

// What a candidate was meant to be: the marker it stands for when its
// words make one (a field, a block's opening or its end), or empty.
struct Meaning
{
    QString marker; // the marker written right
    bool known = false; // a field or a block marker, not only near one
};

Meaning meaningOf(const QStringList &words)
{
    // Judges words that open no block: FINE first, then a known key, then the nearest one. A word
    // merely near a key yields a marker with `known` false, and one near nothing an empty marker.
    const auto field = [](const QString &word) -> Meaning {
        if (same(word, endWord))
            return { MarkerCatalogue::markerFor(endWord), true };
        if (isKey(word))
            return { MarkerCatalogue::markerFor(keyAsDesigned(word)), true };
        const QString near = nearestKey(word);
        return { near.isEmpty() ? QString() : MarkerCatalogue::markerFor(near), false };
    };
    if (words.size() >= 2 && same(words.first(), ifWord)) {
        // NON negates when a key follows it; in the two words SE NON it is taken as the key
        // itself.
        const bool negated = words.size() >= 3 && same(words.at(1), notWord);
        // The rest is joined without blanks, so a key typed as Ragione Sociale is still recognised
        // as RagioneSociale.
        const QString key = words.mid(negated ? 2 : 1).join(QString());
        const QString prefix
            = negated ? ifWord + QLatin1Char(' ') + notWord + QLatin1Char(' ') : ifWord + QLatin1Char(' ');
        if (isKey(key))
            return { MarkerCatalogue::markerFor(prefix + keyAsDesigned(key)), true };
        const QString near = nearestKey(key);
        return { near.isEmpty() ? QString() : MarkerCatalogue::markerFor(prefix + near), false };
    }
    // Blanks between the words are ignored here too. checkCandidates() still reports such a
    // marker, because it accepts several words only after SE.
    return field(words.join(QString()));
}

void checkCandidates(MarkerSuspect::Place place, const QString &text, QList<MarkerSuspect> &found)
{
    // Slashes, a few words, backslashes: whatever a marker typed wrong may
    // look like. "//" with no backslashes after it (an address) never matches.
    static const QRegularExpression candidate(
        QStringLiteral(R"((/+)([ \t\n]*)([\w]+(?:[ \t\n]+[\w]+){0,2})([ \t\n]*)(\\+))"),
        QRegularExpression::UseUnicodePropertiesOption);
    // The groups are the slashes, blanks, one to three words, blanks and the backslashes; their
    // lengths decide below which kind of mistake it is.
    auto matches = candidate.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString words = match.captured(3);
        const QStringList parts = words.split(QRegularExpression(QStringLiteral(R"([ \t\n]+)")));
        const bool rightEnds = match.capturedLength(1) == 2 && match.capturedLength(5) == 2;
        const bool brokenLine = match.captured(0).contains(QLatin1Char('\n'));
        const bool spaced = match.capturedLength(2) > 0 || match.capturedLength(4) > 0;
        const Meaning meaning = meaningOf(parts);
        QString note;

        if (rightEnds && !spaced && !brokenLine) {
            // A field's marker, or a block's whose words are apart by blanks.
            const bool shaped
                = parts.size() == 1 || (same(parts.first(), ifWord) && !words.contains(QLatin1Char('\t')));
            // A known marker written right is no suspect here; whether it has its partner is left
            // to checkBlocks().
            if (shaped && meaning.known)
                continue;
            // The ends are right but the word is not, or several words stand where one belongs:
            // RagioneSocial gets the suggestion RagioneSociale, and a word near no key is called
            // unknown.
            note = meaning.marker.isEmpty() ? QStringLiteral("(campo sconosciuto)")
                                            : QStringLiteral("(forse %1?)").arg(meaning.marker);
        } else if (brokenLine) {
            // A find across two lines with uneven ends that resembles no field is taken as
            // ordinary text. Right ends alone, or a recognisable word alone, are enough to report
            // it.
            if (!rightEnds && meaning.marker.isEmpty())
                continue;
            note = meaning.marker.isEmpty()
                ? QStringLiteral("(spezzato da un a capo)")
                : QStringLiteral("(spezzato da un a capo: forse %1?)").arg(meaning.marker);
        } else {
            // Slashes or backslashes one too many or too few, or blanks
            // inside: a field's name, or a near one with the right ends.
            if (!meaning.known && !(rightEnds && !meaning.marker.isEmpty()))
                continue;
            // A known field with a slash missing gets here, and so does a misspelled one with
            // blanks inside right ends. A word both misspelled and short of a slash was passed
            // over above.
            note = QStringLiteral("(forse %1?)").arg(meaning.marker);
        }
        QString typed = match.captured(0);
        typed.replace(QLatin1Char('\n'), lineBreakShown);
        // The offsets of the match refer to `text`, so the context is cut from there and not from
        // `typed`.
        found.append({ place, typed, note, context(text, match.capturedStart(), match.capturedLength()) });
    }
}

void checkBlocks(MarkerSuspect::Place place, const QStringList &paragraphs, QList<MarkerSuspect> &found)
{
    // Needs the paragraphs apart, because a marker's position is a paragraph index plus an offset
    // within that paragraph.
    for (const MarkerBlocks::Marker &marker : MarkerBlocks::unbalanced(paragraphs)) {
        const QString &paragraph = paragraphs.at(marker.paragraph);
        const QString typed = paragraph.mid(marker.from, marker.length);
        const QString note = marker.kind == MarkerBlocks::Marker::Kind::End
            ? QStringLiteral("(manca il //SE ...\\\\ che lo apre)")
            : QStringLiteral("(manca il suo //FINE\\\\)");
        found.append({ place, typed, note, context(paragraph, marker.from, marker.length) });
    }
}

MarkerSuspect::Place placeOf(TextPart::Kind kind)
{
    // There is no default, so a compiler that checks enum switches can point out a Kind added
    // later; without a case of its own it would be reported as a footer.
    switch (kind) {
    case TextPart::Kind::Body:
        return MarkerSuspect::Place::Body;
    case TextPart::Kind::TextBox:
        return MarkerSuspect::Place::TextBox;
    case TextPart::Kind::Header:
        return MarkerSuspect::Place::Header;
    case TextPart::Kind::Footer:
        break;
    }
    return MarkerSuspect::Place::Footer;
}

} // namespace

QString MarkerSuspect::placeName(Place place)
{
    switch (place) {
    case Place::Body:
        return QStringLiteral("corpo del testo");
    case Place::Header:
        return QStringLiteral("intestazione");
    case Place::Footer:
        return QStringLiteral("piè di pagina");
    case Place::TextBox:
        return QStringLiteral("casella di testo");
    case Place::Subject:
        return QStringLiteral("oggetto");
    case Place::MessageBody:
        return QStringLiteral("testo del messaggio");
    case Place::AttachmentName:
        break;
    }
    return QStringLiteral("nome dell'allegato");
}

QString MarkerSuspect::line() const
{
    // One arg() call with four strings fills the places in a single pass. With chained calls a %1
    // typed in the user's own text could be replaced by a later value.
    return QStringLiteral("%1: %2 %3 in \"%4\"").arg(placeName(place), typed, note, context);
}

namespace PrototypeCheck {

QList<MarkerSuspect> ofText(MarkerSuspect::Place place, const QStringList &paragraphs)
{
    QList<MarkerSuspect> found;
    // Paragraphs joined by a line break: a marker split between two is
    // split by a line break too.
    checkCandidates(place, paragraphs.join(QLatin1Char('\n')), found);
    checkBlocks(place, paragraphs, found);
    return found;
}

QList<MarkerSuspect> ofPrototype(const Fragment &prototype)
{
    QList<MarkerSuspect> found;
    // Each part is checked alone, so a block opened in a header and ended in the body gives two
    // suspects, one for each half.
    for (const TextPart &part : prototype.parts())
        found += ofText(placeOf(part.kind), part.paragraphs);
    return found;
}

QList<MarkerSuspect> ofMessage(const MessageTexts &texts)
{
    QList<MarkerSuspect> found;
    found += ofText(MarkerSuspect::Place::Subject, { texts.subject });
    // The body is split into lines that are checked together, so a block may span several of them,
    // but it cannot reach from the subject into the body.
    found += ofText(MarkerSuspect::Place::MessageBody, texts.body.split(QLatin1Char('\n')));
    found += ofText(MarkerSuspect::Place::AttachmentName, { texts.attachmentName });
    return found;
}

QList<MarkerSuspect> run(Office &office, const QString &prototypePath, const MessageTexts &texts)
{
    // A prototype that cannot be loaded throws, and then the message's suspects are not returned
    // either.
    return ofPrototype(MergedDocument::loadPrototype(office, prototypePath)) + ofMessage(texts);
}

} // namespace PrototypeCheck
