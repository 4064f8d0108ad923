#pragma once

#include "platform/Drawing.h"

namespace gravelmor::platform {

// The module's bitmap resource with that id, or null when there is none or it does not decode.
// The caller deletes it with deleteSurface.
Surface loadBitmapResource(int id);

} // namespace gravelmor::platform
