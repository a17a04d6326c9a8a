#pragma once

#include <QList>
#include <QString>
#include <memory>

// A second UNO client of an office under test, to look at it as the user
// would and to do what the user does with the mouse. While it is connected
// the office does not end by itself, so tests drop it before checking that.
class OfficeProbe
{
public:
    struct Document
    {
        QString title;
        bool visible = false;
        bool modified = false;
        QString url; // empty for an untitled document
        QString text; // paragraphs separated by '\n'
        QString paragraphAtCursor; // where the user's cursor stands
    };

    // Throws OfficeError when it cannot connect.
    explicit OfficeProbe(const QString &pipeName);
    ~OfficeProbe();

    // The text documents in the office's frames; a frame that is being
    // opened or closed at that moment is left out.
    QList<Document> documents();
    // Puts the user's cursor of the document holding `text` after `offset`
    // characters, as a click there would, selecting the `selected`
    // characters after it.
    void placeCursor(const QString &text, int offset, int selected = 0);
    void markUnmodified(const QString &text);

    // The language at the start of the document holding `text` ("it-IT")
    // and its first page's size in 1/100 mm.
    struct PageSetup
    {
        QString locale;
        int width = 0;
        int height = 0;
    };
    PageSetup pageSetup(const QString &text);

private:
    class Private;
    std::unique_ptr<Private> d;
};
