#pragma once

#include "platform/core/DescribedError.h"

// A failure of the word processor: missing, not starting, gone, or refusing a
// document.
class OfficeError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};
