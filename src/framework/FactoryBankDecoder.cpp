/*
 * Turns hexadecimal text into bytes, checking the length before the first digit is read, so that
 * no index passes the end of the text.
 */
#include "framework/FactoryBankDecoder.h"

#include <cstring>

namespace gravelmor {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::vector<unsigned char> decodeHexBank(const char* text, std::size_t expectedBytes) {
    if (text == nullptr || std::strlen(text) != 2 * expectedBytes) {
        return {};
    }
    std::vector<unsigned char> bytes(expectedBytes);
    for (std::size_t k = 0; k < expectedBytes; ++k) {
        const int high = hexDigit(text[2 * k]);
        const int low = hexDigit(text[2 * k + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127.
        bytes[k] = static_cast<unsigned char>(high * 16 + low);
    }
    return bytes;
}

} // namespace gravelmor
