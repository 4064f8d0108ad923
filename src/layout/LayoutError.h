#pragma once

#include <stdexcept>
#include <string>

namespace gravelmor::layout {

// A layout document that cannot be read: the parser's message, and the line of the reader's
// stream it stopped at (0 when the fault has no line, such as a missing key).
class LayoutError : public std::runtime_error {
public:
    LayoutError(const std::string& message, long line)
        : std::runtime_error(line > 0 ? message + " at line " + std::to_string(line) : message),
          message_(message), line_(line) {}

    const std::string& message() const { return message_; }
    long line() const { return line_; }

private:
    std::string message_;
    long line_;
};

} // namespace gravelmor::layout
