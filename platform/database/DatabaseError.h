#pragma once

#include "platform/core/DescribedError.h"

// A failure of the database engine: archive missing, not an archive,
// damaged, a query or value it refuses.
class DatabaseError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};
