#pragma once

#include <cstdint>

namespace gravelmor {

// Chunks hold big-endian words whatever the machine. These convert in place between the stored
// and the native order (the same operation both ways); on a big-endian machine they do nothing.
void swapWord(void* word);
// Every 32-bit word of a buffer of byteCount bytes; nothing unless byteCount is a multiple of 4.
void swapWords(void* buffer, int32_t byteCount);

} // namespace gravelmor
