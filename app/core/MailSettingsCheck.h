#pragma once

#include "merge/mail/MailSettings.h"
#include "platform/mail/SendOutcome.h"

#include <QString>

// What "Prova impostazioni" and "Invia" tell the user of the mail settings,
// in Italian.
namespace MailSettingsCheck {

// Why the server cannot be tried at all (none given, a CA file that cannot
// be read, a login by token without user, application or usable
// endpoints), or empty.
QString serverProblem(const MailSettings &settings);

// Why nothing can be sent with the settings: serverProblem(), or a sender
// or Reply-To that is no mailbox; empty when all is well.
QString problem(const MailSettings &settings);

// The outcome of a login without sending: its cause in words a user acts
// on (server not reached, certificate not trusted, login refused, time
// out), then the server's own words on a second line. `byToken`: the
// login was by OAuth2 token rather than password.
QString outcomeText(const SendOutcome &outcome, bool byToken = false);

} // namespace MailSettingsCheck
