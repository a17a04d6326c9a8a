#pragma once

#include <QString>

// The options of plicora-merge --send-fax, as read from the command line
// (their rows are in BatchOption). Gateway, subject and queue default to
// the fax settings ("Fax") the window keeps. A fax run shares the mail
// run's --jobs, --report, --dry-run, --rate, --resend-uncertain and
// --send-again, and for a gateway its server and sender options, which
// stay in MailOptions.
struct FaxOptions
{
    bool sendFax = false;
    QString gateway; // address pattern: "{cifre}@fax.esempio.it"
    QString subject; // subject pattern for the gateway
    QString queue; // a CUPS destination
};
