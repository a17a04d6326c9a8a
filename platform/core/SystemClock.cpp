/*
 * Gives the current local date and time, read afresh each call.
 */
#include "platform/core/SystemClock.h"

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}
