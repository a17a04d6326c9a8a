#pragma once

#include <QString>
#include <QStringList>

// A mailing is what its clients receive: the letter the prototype makes and
// the channel's texts around it (for e-mail: subject, body, attachment name
// and sender). Its key, the journal's run key, is made of those alone:
// never of who else is in the list or in what order, nor of the server, its
// spelling or the user, so a letter already gone in a mailing is known
// whoever is added or removed and wherever the next run sends.
struct Mailing
{
    QString channel; // "e-mail", ...
    QString prototypeName; // the prototype's file name
    QString prototypeDigest; // of what the letter shows (see digestOf)
    QStringList texts; // the channel's own

    // Reads the prototype at `prototypePath` for its digest; a prototype that
    // cannot be read gets an empty digest (the run then fails on it anyway).
    static Mailing of(const QString &channel, const QString &prototypePath, const QStringList &texts);

    QString key() const;

    // What a prototype shows, not how it was last written: for a zipped
    // document (.odt, .docx) the unpacked content of its entries, without
    // those a save rewrites by itself (dates, editing time, thumbnail, view
    // settings, the manifest), so a prototype saved again unchanged, or
    // zipped anew, has the same digest. Any other file: its bytes.
    static QString digestOf(const QString &prototypePath);
};
