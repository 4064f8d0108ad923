#include "platform/win32/ChildWindow.h"
#include "platform/win32/Controls.h"
#include "platform/win32/Module.h"

#include <algorithm>
#include <cmath>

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

// The text or data an item is appended with: an enlarged menu's items carry their position in
// built.drawn instead of their text.
LPCSTR content(BuiltMenu& built, const MenuItem& item) {
    if (built.enlarge == 1.0) {
        return item.text.c_str();
    }
    built.drawn.push_back(item);
    built.drawn.back().children.clear();
    return reinterpret_cast<LPCSTR>(built.drawn.size());
}

HMENU build(const std::vector<MenuItem>& items, BuiltMenu& built) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    const UINT drawn = built.enlarge == 1.0 ? 0 : MF_OWNERDRAW;
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            AppendMenuA(menu, MF_SEPARATOR | drawn | (item.columnBreak ? MF_MENUBREAK : 0), 0,
                        drawn != 0 ? content(built, item) : nullptr);
            break;
        case MenuItem::Kind::Submenu: {
            HMENU sub = build(item.children, built);
            // A submenu that cannot be made is left out, as an entry without its menu is.
            if (sub != nullptr &&
                AppendMenuA(menu, MF_STRING | MF_POPUP | drawn | flagsOf(item),
                            reinterpret_cast<UINT_PTR>(sub), content(built, item)) == 0) {
                DestroyMenu(sub);
            }
            break;
        }
        case MenuItem::Kind::Normal:
            built.numbers.push_back(item.number);
            AppendMenuA(menu, MF_STRING | drawn | flagsOf(item), UINT_PTR(built.numbers.size()),
                        content(built, item));
            break;
        }
    }
    return menu;
}

// The enlarged menu being tracked on this thread, and its font.
struct DrawnMenu {
    const BuiltMenu* built = nullptr;
    HFONT font = nullptr;
};
thread_local DrawnMenu trackedMenu;

const MenuItem* drawnItem(ULONG_PTR data) {
    const BuiltMenu* built = trackedMenu.built;
    if (built == nullptr || data == 0 || data > built->drawn.size()) {
        return nullptr;
    }
    return &built->drawn[data - 1];
}

// The system's menu font, that much larger.
HFONT enlargedMenuFont(double enlarge) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == 0) {
        return nullptr;
    }
    LOGFONTA font = metrics.lfMenuFont;
    font.lfHeight = LONG(std::lround(font.lfHeight * enlarge));
    font.lfWidth = 0;
    return CreateFontIndirectA(&font);
}

// The room of the check mark on an item's left, and of the submenu arrow on its right.
int markWidth(double enlarge) {
    return int(std::lround(GetSystemMetrics(SM_CXMENUCHECK) * enlarge));
}

bool ourWindow(HWND window) {
    char name[64] = {};
    return GetClassNameA(window, name, sizeof name) > 0 &&
           windowClassName(moduleInstance()) == name &&
           GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

} // namespace

BuiltMenu buildPopupMenu(const std::vector<MenuItem>& items, double enlarge) {
    BuiltMenu built;
    built.enlarge = enlarge > 0.0 ? enlarge : 1.0;
    built.menu = build(items, built);
    return built;
}

double menuEnlargement(HWND owner, double scale) {
    if (owner == nullptr || !ourWindow(owner) || !(scale > 0.0)) {
        return 1.0;
    }
    const double enlarge = scale / screenScale(reinterpret_cast<NativeWindow>(owner));
    // Within a hundredth the system's menu is as large.
    return enlarge < 1.01 ? 1.0 : enlarge;
}

bool measureMenuItem(MEASUREITEMSTRUCT& measure) {
    const MenuItem* item = measure.CtlType == ODT_MENU ? drawnItem(measure.itemData) : nullptr;
    if (item == nullptr) {
        return false;
    }
    const double enlarge = trackedMenu.built->enlarge;
    if (item->kind == MenuItem::Kind::Separator) {
        measure.itemWidth = 1;
        measure.itemHeight = UINT(std::lround(9 * enlarge));
        return true;
    }
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, trackedMenu.font);
    RECT text{0, 0, 0, 0};
    DrawTextA(dc, item->text.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int mark = markWidth(enlarge);
    measure.itemWidth = UINT(mark + (text.right - text.left) + mark);
    measure.itemHeight =
        UINT(std::max<LONG>(metrics.tmHeight + LONG(std::lround(4 * enlarge)), mark));
    return true;
}

bool drawMenuItem(const DRAWITEMSTRUCT& draw) {
    const MenuItem* item = draw.CtlType == ODT_MENU ? drawnItem(draw.itemData) : nullptr;
    if (item == nullptr) {
        return false;
    }
    const double enlarge = trackedMenu.built->enlarge;
    HDC dc = draw.hDC;
    RECT r = draw.rcItem;
    const bool selected =
        (draw.itemState & ODS_SELECTED) != 0 && item->kind != MenuItem::Kind::Separator;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    if (item->kind == MenuItem::Kind::Separator) {
        RECT line{r.left, (r.top + r.bottom) / 2 - 1, r.right, (r.top + r.bottom) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return true;
    }
    const COLORREF ink = GetSysColor((draw.itemState & ODS_GRAYED) != 0 ? COLOR_GRAYTEXT
                                     : selected                         ? COLOR_HIGHLIGHTTEXT
                                                                        : COLOR_MENUTEXT);
    const int mark = markWidth(enlarge);
    if ((draw.itemState & ODS_CHECKED) != 0) {
        // A tick in the mark's room, its strokes as thick as the scale.
        const int x = r.left + mark / 4;
        const int y = (r.top + r.bottom) / 2;
        const int unit = std::max(1, mark / 8);
        HPEN pen = CreatePen(PS_SOLID, std::max(1, int(std::lround(1.5 * enlarge))), ink);
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        POINT tick[] = {{x, y}, {x + 2 * unit, y + 2 * unit}, {x + 6 * unit, y - 3 * unit}};
        Polyline(dc, tick, 3);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    const HGDIOBJ oldFont = SelectObject(dc, trackedMenu.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT text{r.left + mark, r.top, r.right - mark, r.bottom};
    DrawTextA(dc, item->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SelectObject(dc, oldFont);
    return true;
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
    // An enlarged menu's items are measured and drawn while it is tracked.
    const DrawnMenu outer = trackedMenu;
    if (built.enlarge != 1.0) {
        trackedMenu = {&built, enlargedMenuFont(built.enlarge)};
    }
    const BOOL command = TrackPopupMenu(built.menu, flags, screen.x, screen.y, 0, owner, nullptr);
    if (built.enlarge != 1.0) {
        if (trackedMenu.font != nullptr) {
            DeleteObject(trackedMenu.font);
        }
        trackedMenu = outer;
    }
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
