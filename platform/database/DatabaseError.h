#pragma once

#include "platform/core/DescribedError.h"

// A failure of the database engine: archive missing, not an archive,
// damaged, a query or value it refuses.
class DatabaseError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};

// A value given for a query that the engine cannot take (an identifier that
// is not a number): the archive itself was not read.
class ParameterError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};
