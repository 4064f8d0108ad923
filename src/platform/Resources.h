#pragma once

#include "platform/Drawing.h"

#include <optional>
#include <string>

namespace gravelmor::platform {

// The module's bitmap resource with that id, or null when there is none or it does not decode.
// The caller deletes it with deleteSurface.
Surface loadBitmapResource(int id);
// The same bitmap for a device of that scale (same size in panel pixels): the art painted for
// the scale where the module has it, else the nearest larger art filtered down to it (or, above
// the largest, that art enlarged). A scale of 1 is loadBitmapResource(id).
Surface loadBitmapResource(int id, double scale);

// The bytes of the module's resource of type "BINARY" with that id (its low 16 bits), or nothing
// when the module has none.
std::optional<std::string> loadBinaryResource(int id);

} // namespace gravelmor::platform
