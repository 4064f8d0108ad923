/*
 * Reverses 4-byte words in place on little-endian machines, converting between native and
 * big-endian order; elsewhere bytes stay put.
 */
#include "framework/ByteOrder.h"

#include <bit>
#include <utility>

namespace gravelmor {

void swapWord(void* word) {
    if constexpr (std::endian::native == std::endian::little) {
        auto* b = static_cast<unsigned char*>(word);
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
}

void swapWords(void* buffer, int32_t byteCount) {
    // A partial word rejects the whole buffer: 6 bytes swap nothing.
    if (buffer == nullptr || byteCount <= 0 || byteCount % 4 != 0) {
        return;
    }
    auto* b = static_cast<unsigned char*>(buffer);
    for (int32_t k = 0; k < byteCount; k += 4) {
        swapWord(b + k);
    }
}

} // namespace gravelmor
