#pragma once

#include "kyxhost/EditorWindow.h"

#include <cstdint>
#include <vector>

namespace kyxhost {

// The pixels as a PNG file's bytes (8-bit RGB, no interlace). Compressed where the build has
// zlib; elsewhere the image data goes in stored deflate blocks, which every reader takes.
std::vector<std::uint8_t> encodePng(const Pixels& pixels);

} // namespace kyxhost
