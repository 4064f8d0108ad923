#pragma once

#include "platform/Display.h"

#include <memory>
#include <string>
#include <windows.h>

// The frame's child windows on Windows: their window class, their window procedure and the
// ChildWindow objects over them. The display creates them; tests reach the class through here.
namespace gravelmor::platform::win32 {

// The class name for a module instance: "Plugin" and the instance value as eight lower-case
// hexadecimal digits (its low 32 bits on 64-bit Windows).
std::string windowClassName(HINSTANCE instance);

// Windows of the class that exist or whose objects have not been deleted yet; the class is
// registered while this is above 0.
int windowClassUseCount();

// A visible child window of the class inside the parent, its events going to the sink and its
// devices drawing at the scale; null when the parent is not a window or the window cannot be
// made.
std::unique_ptr<ChildWindow> createChildWindow(HWND parent, const DeviceRect& rect,
                                               WindowEvents& events, double scale = 1.0);

// The calling thread's child window of the class made last, or null.
HWND latestChildWindow();

// Paints what is pending in the calling thread's child windows of the class, at once.
void paintPendingChildren();

// While a child window of the calling thread delivers a press, the buttons and keys its message
// carries (they may be up again by the time the message is handled), until the press is
// followed on (followPress: from there on the state at the moment serves); null otherwise.
const InputState* deliveredPress();
void followPress();

// The dots per inch of a window's screen as platform::screenScale reads them in a host aware of
// the resolution: GetDpiForWindow where the system has it (0: none known). A window's child
// window hears WM_DPICHANGED_AFTERPARENT and reads them again. The backend's tests put a lookup
// of their own in place of the system's, since no screen of theirs changes its resolution; null
// puts the system's back. Answers the lookup it replaces (null for the system's).
using WindowDpiLookup = UINT (*)(HWND);
WindowDpiLookup replaceWindowDpiLookup(WindowDpiLookup lookup);

} // namespace gravelmor::platform::win32
