#pragma once

#include "platform/document/Fragment.h"

#include <QList>
#include <QString>
#include <QStringList>

class Office;

// Something in a prototype or a message text that looks like a marker and
// is not one, so that it would stay in every letter as it is typed: a
// //Word\\ whose word is no field (with the nearest field suggested), a
// marker written wrong (//Key\, /Key\\, //Key \\), a marker split by a
// line break, a //SE without its //FINE\\ or a //FINE\\ without its //SE.
// Text that merely holds "//" (an address, a path) is none of these.
struct MarkerSuspect
{
    enum class Place
    {
        Body,
        Header,
        Footer,
        TextBox,
        Subject,
        MessageBody,
        AttachmentName,
    };

    Place place = Place::Body;
    QString typed; // as it stands, a line break shown as "↵"
    QString note; // "(forse //RagioneSociale\\?)"
    QString context; // a few words around it

    // "intestazione", "oggetto", ...
    static QString placeName(Place place);
    // One line: "intestazione: //RagioneSocial\\ (forse //RagioneSociale\\?) in "Spett.le
    // //RagioneSocial\\ Via Roma"".
    QString line() const;
};

namespace PrototypeCheck {

// The suspects of one text, its paragraphs in order.
QList<MarkerSuspect> ofText(MarkerSuspect::Place place, const QStringList &paragraphs);

// The suspects of a prototype read into a fragment: its main text, text
// boxes, page headers and footers. Throws DocumentError.
QList<MarkerSuspect> ofPrototype(const Fragment &prototype);

// The texts of a letter's message, each as it is given (empty: none).
struct MessageTexts
{
    QString subject;
    QString body;
    QString attachmentName;
};
QList<MarkerSuspect> ofMessage(const MessageTexts &texts);

// The prototype at `path` (converted by the office when not ODF) and the
// message texts. Throws DescribedError when the prototype cannot be read.
QList<MarkerSuspect> run(Office &office, const QString &prototypePath, const MessageTexts &texts = {});

} // namespace PrototypeCheck
