#pragma once

#include <QSet>
#include <QString>

struct Recipient;

// File names for letters written one per file:
// "<ID> - <RagioneSociale>.<ext>", for a maintenance reminder
// "<ID> - <RagioneSociale> - <targa>.<ext>". The names also work on a
// shared Windows folder: \ / : * ? " < > | and control characters become
// "_", and a name is clipped to a length every file system takes: at most
// 120 characters and 240 bytes of UTF-8, extension included, so that a
// temporary name beside it stays within the usual 255 bytes too.
class LetterFileName
{
public:
    static constexpr int maxCharacters = 120;
    static constexpr int maxBytes = 240;

    static QString of(const Recipient &recipient, const QString &extension);

    // Any text as a file name by the same rules, e.g. an attachment's name:
    // forbidden characters become "_", the name is clipped to the limits
    // keeping `extension`, which is added when missing.
    static QString safe(const QString &name, const QString &extension);

    // Names for one run: a name already handed out gets " (2)", " (3)"...
    // before its extension, compared ignoring letter case as Windows does.
    QString next(const Recipient &recipient, const QString &extension);

private:
    QSet<QString> m_taken;
};
