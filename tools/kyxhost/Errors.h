#pragma once

// The two ways a tool stops: a mistake in its command line (status 2), or anything else that
// keeps it from doing its work — files, the module, names it does not know (status 1). Both
// carry one line for standard error.

#include <stdexcept>

namespace kyxhost {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kyxhost
