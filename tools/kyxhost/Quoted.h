#pragma once

#include <string>
#include <string_view>

namespace kyxhost {

// The text as a double-quoted literal that Turtle and JSON read alike: quotes, backslashes and
// control characters escaped, valid UTF-8 kept as it is, any byte that is not part of valid
// UTF-8 as U+FFFD. Texts a module gives (names, labels) may be any bytes at all.
std::string quoted(std::string_view text);

} // namespace kyxhost
