#pragma once

#include <cstdint>

namespace gravelmor::platform {

// Milliseconds since an arbitrary start; wraps around.
std::uint32_t tickCount();
void sleepMilliseconds(std::uint32_t milliseconds);

} // namespace gravelmor::platform
