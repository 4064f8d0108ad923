#pragma once

#include "platform/raster/Image.h"

#include <cstddef>
#include <optional>

namespace gravelmor::platform::raster {

// Decodes an uncompressed Windows bitmap file: 8-bit palette, 24-bit or 32-bit, bottom-up or
// top-down. Nothing on anything malformed or truncated.
std::optional<Image> decodeBmp(const unsigned char* data, std::size_t size);

} // namespace gravelmor::platform::raster
