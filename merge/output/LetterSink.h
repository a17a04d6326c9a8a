#pragma once

#include "archive/core/Recipient.h"

#include <QString>

// Told of each letter of a run as soon as it is finished, on the writer's
// thread, in the order letters finish (not always the order of the list).
class LetterSink
{
public:
    virtual ~LetterSink() = default;

    // The letter for `letter` is written whole at `file`, in the format the
    // run asked for. The file belongs to the run and is removed after the
    // call: a sink that keeps it copies or moves it before returning.
    // `letter` carries the client row and the equipment it was filled with.
    virtual void letterReady(const Recipient &letter, const QString &file) = 0;

    // The letter for `letter` could not be made; `reason` is an Italian line.
    virtual void letterFailed(const Recipient &letter, const QString &reason) = 0;
};
