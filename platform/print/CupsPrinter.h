#pragma once

#include "platform/print/Printer.h"

// Printing through CUPS, with the server `lp` would use: CUPS_SERVER, then
// the user's ~/.cups/client.conf, then /etc/cups/client.conf, then the local
// scheduler. A queue name is looked up there (with the user's lpoptions, as
// `lp` does); a printer URI is spoken to directly.
class CupsPrinter : public Printer
{
public:
    int print(const QString &destination, const QString &pdfPath, const QString &title,
        const PrintOptions &options) override;
    void check(const QString &destination, const PrintOptions &options) override;
    JobStatus jobStatus(const QString &destination, int jobId) override;
};
