#pragma once

#include <QString>
#include <optional>

// Mail addresses as SMTP and the headers carry them.
//
// A mailbox is local-part@domain: the local part a dot-atom of ASCII
// letters, digits and !#$%&'*+/=?^_`{|}~- or a quoted string of those, dots
// and blanks ("a b"@c.it); the domain a host name with at least one dot,
// in ASCII or international (caffè.it, sent as xn--caff-8oa.it). What a
// header or an SMTP command could read as more never gets through: control
// characters and line breaks, angle brackets, a second "@", quotes or
// backslashes inside a quoted local part, a literal address ([1.2.3.4]),
// a domain whose ASCII form would name another host than it shows.
struct Mailbox
{
    QString name; // the display name, unquoted; may be empty
    QString address; // a mailbox (MailAddress::isMailbox)
};

namespace MailAddress {

bool isMailbox(const QString &address);

// The form for SMTP commands and headers: the domain in its IDNA ASCII
// form, the local part as it is. Empty when `address` is no mailbox.
QString toAscii(const QString &address);

// The part after the "@", or empty.
QString domainOf(const QString &address);

// A sender or reply address as people write it (an RFC 5322 mailbox: a
// bare address, or a name and the address in angle brackets): "ufficio@rossi.it", "Ufficio Rossi
// <ufficio@rossi.it>",
// "\"Rossi, Ufficio\" <ufficio@rossi.it>"; the name as words or one quoted
// string, in any script. nullopt for anything else: no mailbox inside, two
// addresses, a group, unbalanced brackets or quotes, a comment, control
// characters.
std::optional<Mailbox> parseMailbox(const QString &text);

} // namespace MailAddress
