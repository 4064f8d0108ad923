#pragma once

namespace gravelmor::platform {

// Which buttons and modifier keys are down at the moment of a query (Display::inputState).
struct InputState {
    bool left = false;
    bool middle = false;
    bool right = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

} // namespace gravelmor::platform
