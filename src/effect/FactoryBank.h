#pragma once

namespace gravelmor {

// The factory programs as hexadecimal text, two upper-case digits per byte of the bank chunk.
extern const char* const FactoryBankText;

} // namespace gravelmor
