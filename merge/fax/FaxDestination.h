#pragma once

#include "merge/delivery/Channel.h"

#include <QString>

// Where a fax letter goes, for every fax channel alike: the client's fax
// number (Tele2) read in `region`.
namespace FaxDestination {

// `address` gets the number in E.164 form, or the text as the archive holds
// it when that is no number.
Channel::Destination of(const Recipient &letter, const QString &region, QString *address);

// "senza numero" or "numero non valido".
QString stateOf(Channel::Destination destination);

} // namespace FaxDestination
