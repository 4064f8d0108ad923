#pragma once

#include <cstddef>
#include <vector>

namespace gravelmor {

// Decodes a bank compiled in as hexadecimal text, two digits per byte. Answers the bytes, or
// nothing when the text does not hold exactly expectedBytes bytes of hexadecimal digits.
std::vector<unsigned char> decodeHexBank(const char* text, std::size_t expectedBytes);

} // namespace gravelmor
