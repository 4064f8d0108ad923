#pragma once

// Writing Turtle safely: every text that comes from a module (names, labels, the vendor) passes
// through these before it reaches a .ttl file, so no module text can end a literal or an IRI
// early and add statements of its own.

#include <string>
#include <string_view>

namespace kyxlv2 {

// A Turtle string literal, quotes included: quote, backslash and control characters escaped.
// Bytes that do not form valid UTF-8 become U+FFFD, so the file stays valid UTF-8.
std::string turtleString(std::string_view text);

// The text as one IRI component: every byte except A-Z a-z 0-9 - . _ ~ percent-encoded.
std::string iriComponent(std::string_view text);

// A float in Turtle's number syntax, the shortest form that reads back to the same float
// ("0.2", "1.0", "1.0e-07"). Not-a-number and infinities are written as 0.0.
std::string turtleNumber(float value);

// A port symbol (a C identifier) made from a name: lower case, other characters as '_',
// a leading digit prefixed with '_'; "param" for a name with nothing usable.
std::string portSymbol(std::string_view name);

} // namespace kyxlv2
