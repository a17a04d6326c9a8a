#pragma once

#include <QString>
#include <optional>

// One mailbox as SMTP carries it: local-part@domain in plain ASCII, a
// dot-atom local part and a host name with at least one dot. Anything a
// header or an SMTP command could read as more (blanks, angle brackets,
// quotes, control characters, a second "@") makes it no mailbox at all.
namespace MailAddress {

// A mailbox as people write it: a display name (possibly empty) and the address.
struct Mailbox
{
    QString name;
    QString address;
};

// "Nome <indirizzo>", "\"Rossi, Ufficio\" <indirizzo>" or a bare address;
// nullopt for anything else.
std::optional<Mailbox> parseMailbox(const QString &text);

bool isMailbox(const QString &address);

// The part after the "@", or empty.
QString domainOf(const QString &address);

} // namespace MailAddress
