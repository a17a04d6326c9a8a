#pragma once

#include "platform/print/PrintError.h"

#include <QList>
#include <QString>
#include <utility>

// How a document is to be printed. Empty texts leave the printer's default.
struct PrintOptions
{
    bool duplex = false; // two-sided, bound on the long edge
    int copies = 1;
    QString media; // paper size as people name it: "A4", "A5", "Letter"...
    QString tray; // media source as the printer names it: "tray-1", "manual"...
    // Options for the queue's own driver, passed as they are and not checked
    // against the destination (a fax backend's "phone").
    QList<std::pair<QString, QString>> driverOptions;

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

    // Where a job stands in the print system.
    struct JobStatus
    {
        enum class State
        {
            Pending,
            Held,
            Processing,
            Stopped, // the job or its queue is stopped: it stays until someone acts
            Canceled,
            Aborted, // the system or the device gave up on it
            Completed,
        };
        State state = State::Pending;
        QString message; // what the queue last said of it, as the print system words it; may be empty

        // Completed, stopped, aborted or canceled: nothing changes without someone acting.
        bool settled() const { return state >= State::Stopped; }
    };

    // The state of job `jobId` (as print() returned it) at `destination`.
    // Throws PrintError with an Italian line when the print system cannot
    // be asked or does not know the job.
    virtual JobStatus jobStatus(const QString &destination, int jobId) = 0;
};
