#pragma once

#include "platform/Display.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

// The system's popup menu and edit field behind the display's popupMenu and openEditField;
// tests reach the parts that need no modal loop through here.
namespace gravelmor::platform::win32 {

// A popup menu of the items with its submenus; the command of each leaf is its position in
// numbers (from 1), so that item numbers of any value survive the system's 16-bit commands.
// Enlarged (enlarge other than 1), every item draws itself with the system's menu font that much
// larger: its data is its position in drawn (from 1), and the owner's window procedure hands
// WM_MEASUREITEM and WM_DRAWITEM to measureMenuItem and drawMenuItem.
struct BuiltMenu {
    HMENU menu = nullptr;
    std::vector<int> numbers; // command - 1 -> item number
    double enlarge = 1.0;
    std::vector<MenuItem> drawn; // data - 1 -> item, when enlarged
};
BuiltMenu buildPopupMenu(const std::vector<MenuItem>& items, double enlarge = 1.0);

// How much larger than the system's a menu at the frame's scale is, over the owner: the scale
// against the scale of the owner's screen, which the system's menus already have. Never below 1
// (a menu no smaller than the system's stays legible), and 1 for an owner that is no frame window
// (it could not draw the items).
double menuEnlargement(HWND owner, double scale);

// The size and the picture of an item of the enlarged menu being tracked on this thread; false
// for any other item, which the window procedure passes on.
bool measureMenuItem(MEASUREITEMSTRUCT& item);
bool drawMenuItem(const DRAWITEMSTRUCT& item);

// Shows the menu at the screen point, tracking the button, owned by the window, and answers the
// chosen item's number; mouse presses left for the owner by the dismissing click are removed.
std::optional<int> trackPopupMenu(const BuiltMenu& menu, DevicePoint screen, MenuButton tracking,
                                  HWND owner);

// The window that owns a popup on this thread: the frame's window under the cursor, else the
// frame's window made last, else the active window; null when the thread has none of them.
HWND popupOwner();

// The system's "EDIT" window of an open field, for tests.
HWND editFieldWindow(const EditField& field);

std::unique_ptr<EditField> openEditField(HWND parent, const EditFieldSpec& spec,
                                         EditFieldEvents& events);

} // namespace gravelmor::platform::win32
