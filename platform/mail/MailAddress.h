#pragma once

#include <QString>

// One mailbox as SMTP carries it: local-part@domain in plain ASCII, a
// dot-atom local part and a host name with at least one dot. Anything a
// header or an SMTP command could read as more (blanks, angle brackets,
// quotes, control characters, a second "@") makes it no mailbox at all.
namespace MailAddress {

bool isMailbox(const QString &address);

// The part after the "@", or empty.
QString domainOf(const QString &address);

} // namespace MailAddress
