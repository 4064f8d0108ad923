#include "platform/win32/ChildWindow.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Module.h"

#include <algorithm>

namespace gravelmor::platform::win32 {

namespace {

UINT flagsOf(const MenuItem& item) {
    UINT flags = 0;
    if (item.greyed) {
        flags |= MF_GRAYED;
    } else if (item.disabled) {
        flags |= MF_DISABLED;
    }
    if (item.checked) {
        flags |= MF_CHECKED;
    }
    if (item.columnBreak) {
        flags |= MF_MENUBREAK;
    }
    return flags;
}

HMENU build(const std::vector<MenuItem>& items, std::vector<int>& numbers) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            AppendMenuA(menu, MF_SEPARATOR | (item.columnBreak ? MF_MENUBREAK : 0), 0, nullptr);
            break;
        case MenuItem::Kind::Submenu: {
            HMENU sub = build(item.children, numbers);
            // A submenu that cannot be made is left out, as an entry without its menu is.
            if (sub != nullptr &&
                AppendMenuA(menu, MF_STRING | MF_POPUP | flagsOf(item),
                            reinterpret_cast<UINT_PTR>(sub), item.text.c_str()) == 0) {
                DestroyMenu(sub);
            }
            break;
        }
        case MenuItem::Kind::Normal:
            numbers.push_back(item.number);
            AppendMenuA(menu, MF_STRING | flagsOf(item), UINT_PTR(numbers.size()),
                        item.text.c_str());
            break;
        }
    }
    return menu;
}

bool ourWindow(HWND window) {
    char name[64] = {};
    return GetClassNameA(window, name, sizeof name) > 0 &&
           windowClassName(moduleInstance()) == name &&
           GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace

BuiltMenu buildPopupMenu(const std::vector<MenuItem>& items) {
    BuiltMenu built;
    built.menu = build(items, built.numbers);
    return built;
}

HWND popupOwner() {
    POINT cursor{};
    if (GetCursorPos(&cursor) != 0) {
        // The frame's window that was clicked to open the menu.
        for (HWND w = WindowFromPoint(cursor); w != nullptr; w = GetParent(w)) {
            if (ourWindow(w)) {
                return w;
            }
        }
    }
    if (HWND latest = latestChildWindow(); latest != nullptr) {
        return latest;
    }
    return GetActiveWindow();
}

std::optional<int> trackPopupMenu(const BuiltMenu& built, DevicePoint screen, MenuButton tracking,
                                  HWND owner) {
    if (built.menu == nullptr) {
        return std::nullopt;
    }
    // A temporary owner for a thread without a window: the menu needs one to run.
    HWND temporary = nullptr;
    if (owner == nullptr) {
        temporary = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        owner = temporary;
    }
    // The command comes back as the result rather than as a message, so no notification
    // reaches the owner's window procedure.
    const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY |
                       (tracking == MenuButton::Right ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON);
    const BOOL command = TrackPopupMenu(built.menu, flags, screen.x, screen.y, 0, owner, nullptr);
    // The click that closed the menu must not reach the frame as a press of its own.
    MSG message;
    for (int pass = 0; pass < 2; ++pass) {
        while (PeekMessageA(&message, owner, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE) != 0) {
        }
    }
    if (temporary != nullptr) {
        DestroyWindow(temporary);
    }
    if (command <= 0 || std::size_t(command) > built.numbers.size()) {
        return std::nullopt;
    }
    return built.numbers[std::size_t(command) - 1];
}

} // namespace gravelmor::platform::win32
