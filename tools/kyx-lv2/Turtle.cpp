/*
 * Converts module text and floats into pieces of Turtle, each function working from its argument
 * alone and returning a new string. Only string literals are decoded as UTF-8, sequence by
 * sequence; IRI components and port symbols are built byte by byte. A two-byte letter therefore
 * stays whole in a literal, becomes two percent codes in an IRI and at most one underscore in a
 * symbol.
 */
#include "Turtle.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kyxlv2 {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // C0 and C1 could only begin overlong forms of ASCII, and bytes from F5 up would pass 10FFFF,
    // so none of them counts as a lead byte.
    const unsigned char b = byte(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07u;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past the text.
    if (i + n > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Six bits per continuation byte: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) {
        return 0;
    }
    return n;
}

} // namespace

std::string turtleString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\\uFFFD";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string iriComponent(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += c;
        } else {
            // Room for the percent sign, two digits and the terminator; the unsigned byte keeps
            // the value within two digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(b));
            out += escaped;
        }
    }
    return out;
}

std::string turtleNumber(float value) {
    if (!std::isfinite(value)) {
        return "0.0";
    }
    if (value == 0.0f) {
        return "0.0"; // also for -0.0, which hosts need not tell apart
    }
    char buffer[64];
    // Without a precision to_chars gives the shortest round-trip form, ignores the locale's
    // decimal comma and writes no terminator, so the end comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 1e-07 splits into "1" and "e-07", so ".0" lands before the exponent.
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const std::string exponent = e == std::string::npos ? "" : text.substr(e);
    // Turtle wants a '.' in a decimal and a mantissa with digits on both sides of it.
    return mantissa.find('.') == std::string::npos ? mantissa + ".0" + exponent
                                                   : mantissa + exponent;
}

std::string portSymbol(std::string_view name) {
    std::string out;
    bool usable = false;
    // A run of other characters gives one underscore, and none at the start: " Cut-Off (Hz)"
    // becomes cut_off_hz once the trailing one is removed. Different names can still give the same
    // symbol; makeSymbolsUnique settles that.
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            usable = true;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') {
        out.pop_back();
    }
    if (!usable || out.empty()) {
        return "param";
    }
    if (out[0] >= '0' && out[0] <= '9') {
        out.insert(out.begin(), '_');
    }
    return out;
}

} // namespace kyxlv2
