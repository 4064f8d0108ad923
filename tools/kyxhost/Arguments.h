#pragma once

// The command line one argument at a time, as every tool reads it: options as "--name value"
// or "--name=value", flags without a value, everything else positional; after a lone "--"
// everything is positional. Mistakes throw UsageError with the reason.

#include "kyxhost/Errors.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

namespace kyxhost {

class Arguments {
public:
    // argv[0], the program, is passed over.
    Arguments(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // Moves to the next argument; false when none is left.
    bool next() {
        if (++index_ >= argc_) {
            return false;
        }
        if (!optionsEnded_ && std::string(argv_[index_]) == "--") {
            optionsEnded_ = true;
            return next();
        }
        argument_ = argv_[index_];
        name_ = argument_;
        inlineValue_.reset();
        if (isOption() && argument_.rfind("--", 0) == 0) {
            const auto eq = argument_.find('=');
            if (eq != std::string::npos) {
                name_ = argument_.substr(0, eq);
                inlineValue_ = argument_.substr(eq + 1);
            }
        }
        return true;
    }

    // The argument as given, and the option's name without its "=value".
    const std::string& argument() const { return argument_; }
    const std::string& name() const { return name_; }
    // "-x" or "--name" before any "--"; a lone "-" is not an option.
    bool isOption() const { return !optionsEnded_ && argument_.size() >= 2 && argument_[0] == '-'; }

    // "--help" or "-h", which every tool answers with its usage and status 0.
    bool isHelp() const { return isOption() && (name_ == "--help" || name_ == "-h"); }

    // An argument after this one as given (1: the next), without moving to it, for options
    // that take several words; nothing past the end.
    std::optional<std::string> peek(int ahead = 1) const {
        if (index_ + ahead >= argc_) {
            return std::nullopt;
        }
        return std::string(argv_[index_ + ahead]);
    }

    // The option's value: after its '=', or the next argument.
    std::string value() {
        if (inlineValue_) {
            return *inlineValue_;
        }
        if (index_ + 1 >= argc_) {
            throw UsageError(name_ + " needs a value");
        }
        return argv_[++index_];
    }
    // The same, refused when empty: "--module needs a path".
    std::string nonEmptyValue(const char* what) {
        std::string v = value();
        if (v.empty()) {
            throw UsageError(name_ + " needs " + what);
        }
        return v;
    }
    // A flag sets `target` and takes no value.
    void flag(bool& target) const {
        if (inlineValue_) {
            throw UsageError(name_ + " takes no value");
        }
        target = true;
    }
    // The refusal of an option no tool knows.
    [[noreturn]] void unknown() const { throw UsageError("unknown option '" + argument_ + "'"); }

private:
    int argc_;
    const char* const* argv_;
    int index_ = 0;
    bool optionsEnded_ = false;
    std::string argument_;
    std::string name_;
    std::optional<std::string> inlineValue_;
};

// A whole argument as a decimal number in the "C" conventions ('.' before the decimals) whatever
// the process's locale: an optional sign, digits with an optional '.', an optional exponent, and
// nothing else (no blanks, no "inf", "nan" or hexadecimal). False for anything else or a number
// beyond a double.
inline bool parseDecimal(const std::string& text, double& out) {
    if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string::npos) {
        return false;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') {
            return false;
        }
    }
    double v = 0.0;
    const auto [end, error] = std::from_chars(first, last, v);
    if (error != std::errc{} || end != last || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// A --scale value of the command line (the editor's device pixels per panel pixel): a decimal
// from 1 to 4; throws UsageError otherwise.
inline double parseScale(const std::string& text) {
    double scale = 0.0;
    if (!parseDecimal(text, scale) || !(scale >= 1.0 && scale <= 4.0)) {
        throw UsageError("--scale wants a number from 1 to 4, got '" + text + "'");
    }
    return scale;
}

} // namespace kyxhost
