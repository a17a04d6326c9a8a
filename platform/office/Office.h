#pragma once

#include "platform/office/DesignDocument.h"
#include "platform/office/OfficeError.h"

#include <QList>
#include <QString>
#include <memory>

// What Plicora asks of the word processor. Every call may throw OfficeError.
class Office
{
public:
    virtual ~Office() = default;

    // Begins starting the word processor now and returns at once, so that the
    // first real call finds it ready. Failures surface at that later call.
    virtual void startInBackground() = 0;

    // Waits until the word processor has started; throws OfficeError when it
    // cannot. Nothing to wait for by default.
    virtual void waitUntilStarted() { }

    // The prototype as an ODF text document: an .odt as it is, any other
    // document the word processor reads (.doc, .docx, .rtf...) converted once
    // and cached until the file changes. The prototype is never modified.
    virtual QString prototypeAsOdt(const QString &path) = 0;

    // Shows `odtPath` to the user as a new, untitled, unsaved document, in
    // front, with its cursor moved one line down; marked modified, so that
    // closing it asks to save. The file must stay where it
    // is until the next start of Plicora.
    virtual void showDocument(const QString &odtPath) = 0;

    // Writes `odtPath` as the format `outPath`'s extension names (.odt, .docx,
    // .pdf), checked whole before it takes the place of `outPath` (an office
    // may cut a file short on a full disk and say nothing). Nothing is left
    // at `outPath` when it fails. A PDF keeps the blank pages the office
    // puts in by itself only where the document prints them (letters for
    // two-sided printing).
    virtual void convert(const QString &odtPath, const QString &outPath) = 0;

    // As convert(), for a document of `letters` merged letters; for a PDF,
    // also returns the page of the PDF each letter starts on (1-based, in
    // order), or an empty list when the office cannot tell. Finding the
    // starts costs the office more than writing the pages: ask only when
    // they are used.
    virtual QList<int> convertLetters(const QString &odtPath, const QString &outPath, qsizetype letters)
    {
        Q_UNUSED(letters);
        convert(odtPath, outPath);
        return {};
    }

    // A new, empty document, visible to the user, for writing a prototype.
    virtual std::unique_ptr<DesignDocument> createDesignDocument() = 0;

    // Writes why a piece of work failed, with the date and time, to the
    // office's log. Never throws.
    virtual void logFailure(const QString &reason) = 0;
};
