#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace gravelmor::platform {

// Numbers as text in the "C" conventions (a '.' before the decimals, no digit grouping) whatever
// locale the process has: a module shares the locale with its host (GTK and Qt hosts set the
// user's), cannot change it without changing the host's, and must write and read the same texts
// everywhere. (The C library's own conversions follow the locale.)

namespace detail {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class Number> bool readAs(const char* text, Number& out) {
    if (text == nullptr) {
        return false;
    }
    while (isBlank(*text)) {
        ++text;
    }
    if (*text == '+') {
        ++text;
        if (*text == '-' || *text == '+') {
            return false;
        }
    }
    const char* end = text + std::strlen(text);
    Number v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v, std::chars_format::general);
    if (ptr == text || (ec == std::errc{} && std::isnan(v))) {
        return false;
    }
    if (ec == std::errc::result_out_of_range) {
        // Beyond the type either way. Read again by a reader that tells the two apart: a number
        // too small comes back as (nearly) zero; one too large fails, and its sign still says
        // which end of the range it means.
        std::istringstream again(std::string(text, ptr));
        again.imbue(std::locale::classic());
        Number tiny = 0;
        again >> tiny;
        constexpr Number huge = std::numeric_limits<Number>::infinity();
        v = !again.fail() ? tiny : *text == '-' ? -huge : huge;
    }
    out = v;
    return true;
}

} // namespace detail

// printf's "%<width>.<decimals>f", then the unit: the value with that many decimals,
// right-aligned in at least width characters, followed by the unit text if one is given. out
// holds size bytes and is always terminated (a longer text is cut); answers the length written.
inline std::size_t formatFixed(char* out, std::size_t size, double value, int decimals,
                               int width = 0, const char* unit = nullptr) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    // Room for every double in fixed notation: 309 digits before the point, the sign, the point
    // and the decimals.
    char number[330 + 64];
    decimals = std::clamp(decimals, 0, 60);
    const auto result =
        std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, decimals);
    const std::size_t length = result.ec == std::errc{} ? std::size_t(result.ptr - number) : 0;
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) {
            out[n++] = c;
        }
    };
    for (std::size_t pad = length; pad < std::size_t(std::max(width, 0)); ++pad) {
        put(' ');
    }
    for (std::size_t i = 0; i < length; ++i) {
        put(number[i]);
    }
    for (const char* c = unit; c != nullptr && *c != '\0'; ++c) {
        put(*c);
    }
    out[n] = '\0';
    return n;
}

// The leading decimal number of text, as scanf's "%f" reads it: after white space, an optional
// sign, digits with an optional '.', an optional exponent ("inf" and "infinity" too). False when
// the text starts with no number, or with "nan" (no value at all). A number too large for the
// type reads as an infinity of its sign, one too small as (nearly) zero.
inline bool readDecimal(const char* text, double& out) {
    return detail::readAs(text, out);
}

inline bool readDecimal(const char* text, float& out) {
    return detail::readAs(text, out);
}

} // namespace gravelmor::platform
