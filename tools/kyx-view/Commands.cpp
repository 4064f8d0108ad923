/*
 * Turns one line of text into a Command, or throws CommandError with a message that says what was
 * wrong. The first word picks the kind, and the trimmed remainder is checked against what that
 * kind takes. No state is kept between lines, and the result holds its own copies of the text.
 */
#include "Commands.h"

namespace kyxview {

namespace {

// The result is a view into the caller's characters. '\r' counts as space, so lines with CRLF
// endings parse alike.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

Command parseCommand(std::string_view line) {
    // Measured before trimming, so surrounding blanks count.
    if (line.size() > MaxCommandLine) {
        throw CommandError("line longer than " + std::to_string(MaxCommandLine) + " characters");
    }
    line = trim(line);
    if (line.empty() || line.front() == '#') {
        return {};
    }
    const auto end = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, end);
    const std::string_view rest = end == std::string_view::npos ? "" : trim(line.substr(end));

    Command c;
    if (word == "set") {
        // Only the first '=' splits: "set mode = a=b" gives the name "mode" and the text "a=b",
        // and "set mode=" is accepted with an empty text.
        const auto eq = rest.find('=');
        const std::string_view name = trim(rest.substr(0, eq));
        if (eq == std::string_view::npos || name.empty()) {
            throw CommandError("set wants NAME=TEXT, got '" + std::string(rest) + "'");
        }
        c.kind = Command::Kind::Set;
        c.name = name;
        c.text = trim(rest.substr(eq + 1));
        return c;
    }
    if (word == "program") {
        if (rest.empty()) {
            throw CommandError("program wants a number or a name");
        }
        c.kind = Command::Kind::Program;
        c.name = rest;
        return c;
    }
    const auto alone = [&](Command::Kind kind) {
        if (!rest.empty()) {
            throw CommandError(std::string(word) + " takes nothing after it");
        }
        c.kind = kind;
        return c;
    };
    if (word == "status") {
        return alone(Command::Kind::Status);
    }
    if (word == "help") {
        return alone(Command::Kind::Help);
    }
    if (word == "quit") {
        return alone(Command::Kind::Quit);
    }
    throw CommandError("unknown command '" + std::string(word) + "' (try help)");
}

const char* commandHelpText() {
    return "commands: set NAME=TEXT | program N|NAME | status | help | quit";
}

} // namespace kyxview
