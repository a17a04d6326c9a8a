#pragma once

#include "platform/core/DescribedError.h"

// A document that cannot be read or written: missing file, not an ODF text
// document, damaged package or XML, write failure.
class DocumentError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};
