#pragma once

// The line commands kyx-view reads on standard input while audio runs.

#include <stdexcept>
#include <string>
#include <string_view>

namespace kyxview {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    enum class Kind { None, Set, Program, Status, Help, Quit };
    Kind kind = Kind::None;
    std::string name; // Set: the parameter; Program: the number or name
    std::string text; // Set: the text for the module's text entry
};

// Longest line accepted; a longer one is refused whole, not cut into commands.
constexpr std::size_t MaxCommandLine = 1024;

// One line without its newline. Blank lines and lines starting with '#' are Kind::None.
// Throws CommandError.
Command parseCommand(std::string_view line);

const char* commandHelpText();

} // namespace kyxview
