#pragma once

#include "kyxhost/EditorWindow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kyxhost {

// The pixels as a PNG file's bytes (8-bit RGB, no interlace). Compressed where the build has
// zlib; elsewhere the image data goes in stored deflate blocks, which every reader takes.
std::vector<std::uint8_t> encodePng(const Pixels& pixels);

// The file a picture option names: PNG is what is written, so a name that does not end in
// ".png" (any letter case) is refused with UsageError before anything is drawn.
void requirePngName(const std::string& option, const std::string& path);

} // namespace kyxhost
