/*
 * Lists a window's direct children through XQueryTree as a vector the caller owns, empty when the
 * query fails.
 */
#include "kyxhost/X11Windows.h"

namespace kyxhost {

std::vector<Window> childWindowsOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        result.assign(children, children + count);
        // Xlib gives null for no children.
        if (children != nullptr) {
            XFree(children);
        }
    }
    return result;
}

} // namespace kyxhost
