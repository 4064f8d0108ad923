#pragma once

// What the X11 hosts ask the server about the windows an editor makes in a parent.

#include <X11/Xlib.h>
#include <vector>

namespace kyxhost {

// The windows directly inside `window`, bottom first; none when the server does not answer.
std::vector<Window> childWindowsOf(Display* display, Window window);

} // namespace kyxhost
