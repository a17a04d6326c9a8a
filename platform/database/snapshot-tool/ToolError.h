#pragma once

#include <stdexcept>
#include <string>

// A reason the reader gives up, in Italian, passed on to the program that started it.
class ToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
