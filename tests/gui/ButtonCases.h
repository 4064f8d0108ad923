#pragma once
// Held buttons and modifier keys and the bits getMouseButtons reports for them; every backend's
// input test runs the same table.
#include "gui/DrawContext.h"
#include "platform/Input.h"

#include <vector>

namespace gravelmor::gui::test {

struct ButtonsCase {
    platform::InputState state;
    int bits;
};

inline const std::vector<ButtonsCase> buttonsCases = {
    {{}, 0},
    {{.left = true}, MouseLeft},
    {{.left = true, .control = true}, 17},
    {{.left = true, .shift = true, .control = true}, 25},
    {{.left = true, .shift = true}, 9},
    {{.middle = true}, MouseMiddle},
    {{.right = true, .alt = true}, MouseRight | ModAlt},
    {{true, true, true, true, true, true}, 63},
};

} // namespace gravelmor::gui::test
