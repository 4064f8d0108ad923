/*
 * Turns texts and floats into pieces of Turtle syntax. The functions keep no state and do not call
 * one another: string literals are left to kyxhost::quoted, while the rest test ASCII ranges or
 * use std::to_chars, so the process locale cannot change the output.
 */
#include "Turtle.h"

#include "kyxhost/Quoted.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kyxlv2 {

std::string turtleString(std::string_view text) {
    return kyxhost::quoted(text);
}

std::string iriComponent(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Unsigned, so that a UTF-8 byte above 0x7F prints as two hex digits and is not
        // sign-extended: "é" becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += c;
        } else {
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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Without an 'e', find gives npos and the mantissa is the whole text. 1e-07 splits into "1"
    // and "e-07" and comes out as "1.0e-07".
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
