#pragma once

#include <QList>
#include <QSet>
#include <QString>

struct Recipient;

// File names for letters written one per file:
// "<ID> - <RagioneSociale>.<ext>", for a maintenance reminder
// "<ID> - <RagioneSociale> - <targa>.<ext>". The names also work on a
// shared Windows folder: \ / : * ? " < > | and control characters become
// "_", and a name is clipped to a length every file system takes: at most
// 120 characters and 240 bytes of UTF-8, extension included, so that a
// temporary name beside it stays within the usual 255 bytes too. Dots and
// blanks at the end of the name go ("S.n.c..pdf" would read as a double
// extension, and Windows drops them anyway).
class LetterFileName
{
public:
    static constexpr int maxCharacters = 120;
    static constexpr int maxBytes = 240;

    // `idWidth`: a numeric ID is padded with zeros to that many digits.
    static QString of(const Recipient &recipient, const QString &extension, int idWidth = 0);

    // Any text as a file name by the same rules, e.g. an attachment's name:
    // forbidden characters become "_", the name is clipped to the limits
    // keeping `extension`, which is added when missing, and loses the dots
    // and blanks at its end.
    static QString safe(const QString &name, const QString &extension);

    // Names for one run of `letters`: numeric IDs padded with zeros to the
    // width of the largest, so the files sort in ID order.
    explicit LetterFileName(const QList<Recipient> &letters = {});

    // A name already handed out gets " (2)", " (3)"... before its
    // extension, compared ignoring letter case as Windows does.
    QString next(const Recipient &recipient, const QString &extension);

private:
    int m_idWidth = 0;
    QSet<QString> m_taken;
};
