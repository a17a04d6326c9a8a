#pragma once

#include "platform/print/PrintError.h"

#include <QString>

// How a document is to be printed. Empty texts leave the printer's default.
struct PrintOptions
{
    bool duplex = false; // two-sided, bound on the long edge
    int copies = 1;
    QString media; // paper size as people name it: "A4", "A5", "Letter"...
    QString tray; // media source as the printer names it: "tray-1", "manual"...

    bool operator==(const PrintOptions &) const = default;
};

// The print system. A job is sent whole or not at all: every option is
// checked against what the destination supports before anything is sent.
class Printer
{
public:
    virtual ~Printer() = default;

    // Sends the PDF at `pdfPath` to `destination`: empty for the default
    // printer, a queue name ("ufficio", "ufficio/fronte-retro" for an
    // instance) or a printer URI ("ipp://host/ipp/print"). Returns once the
    // print system has accepted the job, with the job's id. `title` names
    // the job in the printer's queue.
    // Throws PrintError with an Italian line: no such destination, stopped,
    // unreachable, an option it does not support, the document refused.
    virtual int print(
        const QString &destination, const QString &pdfPath, const QString &title, const PrintOptions &options)
        = 0;

    // Asks, before any work, whether `destination` would take a job with
    // `options`; sends nothing. Throws PrintError as print() would.
    virtual void check(const QString &destination, const PrintOptions &options) = 0;
};
