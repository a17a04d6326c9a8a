#pragma once

#include <QString>

// A new, empty, visible document in which the user writes a prototype while
// the field tree window types markers into it.
class DesignDocument
{
public:
    virtual ~DesignDocument() = default;

    // False once the user has closed the document (or the office is gone).
    virtual bool isAlive() const = 0;

    // Inserts `text` at the user's own cursor, replacing any selection, leaves
    // the cursor after it and brings the document to the front, so the user
    // can type on. Throws OfficeError when the document is gone.
    virtual void insertAtCursor(const QString &text) = 0;

    // Puts `before` where the user's selection starts and `after` where it
    // ends, keeping what is selected between them; with nothing selected
    // both go in at the cursor, which is left between them for the user to
    // type there. Brings the document to the front. Throws OfficeError when
    // the document is gone.
    virtual void surroundSelection(const QString &before, const QString &after) = 0;

    // The whole text of the document, paragraphs separated by '\n'.
    // Throws OfficeError when the document is gone.
    virtual QString text() const = 0;

    // Closes the document as the word processor's own close command does: a
    // modified document asks the user whether to save it, so nothing is lost.
    // Returns at once; the user may still be answering. Never throws.
    virtual void close() = 0;
};
