#pragma once

#include <cstddef>

namespace gravelmor::host {

// Copies at most maxLength characters of text into out and always terminates it, so out needs
// room for maxLength + 1 bytes. A null text yields an empty string; a null out is left alone.
inline void copyText(char* out, const char* text, std::size_t maxLength) {
    if (out == nullptr) {
        return;
    }
    std::size_t n = 0;
    if (text != nullptr) {
        while (n < maxLength && text[n] != '\0') {
            out[n] = text[n];
            ++n;
        }
    }
    out[n] = '\0';
}

} // namespace gravelmor::host
