/*
 * Maps the verdict on a client's fax number to a channel destination, and a destination that
 * cannot be used to a journal state.
 */
#include "merge/fax/FaxDestination.h"

#include "merge/delivery/DeliveryEntry.h"
#include "merge/fax/FaxNumber.h"

Channel::Destination FaxDestination::of(const Recipient &letter, const QString &region, QString *address)
{
    // `address` is written whatever the verdict and must not be null.
    const FaxNumber number = FaxNumber::read(letter.client.Tele2, region);
    *address = number.isValid() ? number.e164() : letter.client.Tele2;
    switch (number.verdict()) {
    case FaxNumber::Verdict::Valid:
        return Channel::Destination::Ready;
    case FaxNumber::Verdict::Missing:
        return Channel::Destination::Missing;
    case FaxNumber::Verdict::Invalid:
        break;
    }
    return Channel::Destination::Invalid;
}

QString FaxDestination::stateOf(Channel::Destination destination)
{
    // Anything but Missing gives invalidNumber, Ready included, so ask only for a letter that
    // cannot go.
    return destination == Channel::Destination::Missing ? DeliveryState::noNumber
                                                        : DeliveryState::invalidNumber;
}
