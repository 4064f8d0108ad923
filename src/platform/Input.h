#pragma once

#include "platform/Drawing.h"

namespace gravelmor::platform {

// Which buttons and modifier keys are down at the moment of the call.
struct InputState {
    bool left = false;
    bool middle = false;
    bool right = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

InputState inputState();
// The cursor in screen coordinates.
DevicePoint cursorPosition();

} // namespace gravelmor::platform
