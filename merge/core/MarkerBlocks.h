#pragma once

#include "platform/document/TextPart.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Text that depends on a field: what stands between //SE Key\\ and
// //FINE\\ is kept only where the field has a value, what stands between
// //SE NON Key\\ and //FINE\\ only where it has none (see
// MarkerCatalogue::hasValue). Blocks nest; their markers never show.
// Between markers in one paragraph the text between them goes; between
// markers in different paragraphs the paragraphs holding them and all
// those between go, and a paragraph that held nothing but markers goes
// too. Markers are matched ignoring letter case. A //SE without its
// //FINE\\, or a //FINE\\ without its //SE, is no block and stays as it
// is (the prototype check reports it).
namespace MarkerBlocks {

struct Marker
{
    enum class Kind
    {
        If, // //SE Key\\ .
        IfNot, // //SE NON Key\\ .
        End, // //FINE\\ .
    };

    Kind kind;
    int paragraph = 0;
    int from = 0;
    int length = 0;
    QString key; // as typed; empty for End
};

// Whether the field a key names has a value for the letter.
using HasValue = std::function<bool(const QString &key)>;

// The block markers of one text (its paragraphs in order), in order.
QList<Marker> find(const QStringList &paragraphs);

// The markers that open or close no block.
QList<Marker> unbalanced(const QStringList &paragraphs);

// The keys the blocks of the text depend on, as typed.
QStringList keys(const QStringList &paragraphs);

// What to cut from the text (part `part` of a document) for a letter.
QList<TextCut> cuts(const QStringList &paragraphs, int part, const HasValue &hasValue);

// A plain text with its blocks settled: its lines (split at '\n') are its
// paragraphs.
QString apply(const QString &text, const HasValue &hasValue);

} // namespace MarkerBlocks
