#pragma once

#include <QLoggingCategory>

// The program's diagnostics, one category per seam where a problem in the
// field is looked for. All are off by default and switched on through the
// environment, for example
//   QT_LOGGING_RULES="plicora.*.debug=true" plicora-merge ...
// They are written to standard error. Log.txt is not this: it keeps the
// archive errors the users know, as they have always been written.
Q_DECLARE_LOGGING_CATEGORY(lcArchive) // plicora.archive: snapshots built, client and equipment rows read
Q_DECLARE_LOGGING_CATEGORY(lcOffice) // plicora.office: offices started and stopped, conversions
Q_DECLARE_LOGGING_CATEGORY(lcMerge) // plicora.merge: each copy filled, or not
Q_DECLARE_LOGGING_CATEGORY(lcOutput) // plicora.output: each letter's fate on its way out
Q_DECLARE_LOGGING_CATEGORY(lcDelivery) // plicora.delivery: each letter handed over, retried, in doubt or
                                       // skipped, and the journal's answer; never a secret
Q_DECLARE_LOGGING_CATEGORY(lcMail) // plicora.mail: connections, each handover's outcome, in-doubt handovers
