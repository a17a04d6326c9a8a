#pragma once

#include "platform/core/DescribedError.h"

// A print job that was not accepted: unknown, stopped or unreachable
// destination, an option the printer does not support, a refused document.
class PrintError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};
