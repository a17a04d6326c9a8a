#pragma once

#include "platform/core/DescribedError.h"

// A failure of the word processor: missing, not starting, gone, or refusing a
// document.
class OfficeError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};

// The word processor gave no answer within the time a piece of work may
// take: it was ended, and a fresh one may be tried.
class OfficeTimeout : public OfficeError
{
public:
    using OfficeError::OfficeError;
};
