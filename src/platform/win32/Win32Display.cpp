#include "platform/Display.h"
#include "platform/win32/ChildWindow.h"
#include "platform/win32/Controls.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <ole2.h>
#include <windows.h>

namespace gravelmor::platform {

namespace {

HWND toWindow(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

std::atomic<win32::WindowDpiLookup> replacedDpiLookup{nullptr};

bool down(int key) {
    // The high bit: down at the moment of the call.
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

// The window system of Windows needs no connection: the display is the set of calls, and the
// windows it makes are plain child windows that the host's message loop serves.
class Win32Display final : public Display {
public:
    std::unique_ptr<ChildWindow> createChild(NativeWindow parent, const DeviceRect& rect,
                                             WindowEvents& events, double scale) override {
        HWND parentWindow = toWindow(parent);
        if (parentWindow == nullptr || IsWindow(parentWindow) == 0) {
            std::fprintf(stderr, "gravelmor: the parent %#llx is not a window\n",
                         static_cast<unsigned long long>(parent));
            return nullptr;
        }
        auto child = win32::createChildWindow(parentWindow, rect, events, scale);
        if (child == nullptr) {
            std::fprintf(stderr, "gravelmor: cannot create the editor window (error %lu)\n",
                         static_cast<unsigned long>(GetLastError()));
        }
        return child;
    }

    // The host's message loop delivers every message of our windows to their window
    // procedure, with the translation, accelerators and dialog handling the host applies; the
    // idle takes nothing from the host's queue. It only paints what is pending in our own
    // windows at once (a paint needs none of that handling), so that after the idle the
    // windows show what the frame drew, as on the other systems.
    void pump() override { win32::paintPendingChildren(); }

    bool deliverOnePaint() override {
        MSG message;
        if (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE) == 0) {
            return false;
        }
        DispatchMessageA(&message);
        return true;
    }

    InputState inputState() override {
        if (const InputState* press = win32::deliveredPress()) {
            return *press;
        }
        // The key state tells the physical buttons; with the buttons swapped for the other hand
        // the physical right one is the one whose presses arrive as left-button messages.
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        InputState state;
        state.left = down(swapped ? VK_RBUTTON : VK_LBUTTON);
        state.middle = down(VK_MBUTTON);
        state.right = down(swapped ? VK_LBUTTON : VK_RBUTTON);
        state.shift = down(VK_SHIFT);
        state.control = down(VK_CONTROL);
        state.alt = down(VK_MENU);
        return state;
    }

    DevicePoint cursorPosition() override {
        // Our windows see no motion or release messages while a control tracks the mouse: past
        // the press, the pointer as it is now.
        win32::followPress();
        POINT p{};
        GetCursorPos(&p);
        return {p.x, p.y};
    }

    std::uint32_t tickCount() override { return GetTickCount(); }

    void sleep(std::uint32_t milliseconds) override { Sleep(milliseconds); }

    void showMessageBox(const char* text, const char* caption) override {
        // No owner window: the box belongs to no window of the host.
        MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "", MB_OK);
    }

    NativeWindow parentOf(NativeWindow window) override {
        return reinterpret_cast<NativeWindow>(GetParent(toWindow(window)));
    }

    std::string className(NativeWindow window) override {
        char name[1025];
        const int length = GetClassNameA(toWindow(window), name, sizeof name);
        return length > 0 ? std::string(name, static_cast<std::size_t>(length)) : std::string();
    }

    DeviceRect screenRect(NativeWindow window) override {
        RECT r{};
        if (GetWindowRect(toWindow(window), &r) == 0) {
            return {};
        }
        return {r.left, r.top, r.right, r.bottom};
    }

    void resize(NativeWindow window, int width, int height) override {
        SetWindowPos(toWindow(window), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    int dialogFrameHeight() override { return GetSystemMetrics(SM_CYDLGFRAME); }

    std::uint32_t doubleClickTime() override { return GetDoubleClickTime(); }

    // The display has no owner for the menu: the frame's window that was clicked (or made
    // last) owns it. The system draws menus at the screen's resolution already; at a frame's
    // scale above the screen's the items draw themselves that much larger.
    std::optional<int> popupMenu(const std::vector<MenuItem>& items, DevicePoint screen,
                                 MenuButton tracking, double scale) override {
        if (items.empty()) {
            return std::nullopt;
        }
        const HWND owner = win32::popupOwner();
        const win32::BuiltMenu menu =
            win32::buildPopupMenu(items, win32::menuEnlargement(owner, scale));
        const std::optional<int> choice = win32::trackPopupMenu(menu, screen, tracking, owner);
        if (menu.menu != nullptr) {
            DestroyMenu(menu.menu); // its submenus with it
        }
        return choice;
    }

    std::unique_ptr<EditField> openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                             EditFieldEvents& events) override {
        return win32::openEditField(toWindow(window.handle()), spec, events);
    }
};

} // namespace

std::shared_ptr<Display> acquireDisplay() {
    static std::mutex mutex;
    static std::weak_ptr<Display> shared;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<Display> display = shared.lock();
    if (display == nullptr) {
        display = std::make_shared<Win32Display>();
        shared = display;
    }
    return display;
}

bool drawsAtScales() {
    return true;
}

// The calls of the later systems are looked up, since the older ones lack them.
double screenScale(NativeWindow window) {
    HMODULE user = GetModuleHandleA("user32.dll");
    auto find = [user](const char* name) {
        return user != nullptr ? reinterpret_cast<void (*)()>(GetProcAddress(user, name)) : nullptr;
    };
    using ContextCall = HANDLE(WINAPI*)();
    using AwarenessCall = int(WINAPI*)(HANDLE);
    using AwareCall = BOOL(WINAPI*)();
    using WindowDpiCall = UINT(WINAPI*)(HWND);
    const auto threadContext = reinterpret_cast<ContextCall>(find("GetThreadDpiAwarenessContext"));
    const auto awareness =
        reinterpret_cast<AwarenessCall>(find("GetAwarenessFromDpiAwarenessContext"));
    const auto processAware = reinterpret_cast<AwareCall>(find("IsProcessDPIAware"));
    bool aware = false;
    if (threadContext != nullptr && awareness != nullptr) {
        aware = awareness(threadContext()) > 0; // 0: unaware, -1: not a context
    } else if (processAware != nullptr) {
        aware = processAware() != 0;
    }
    if (!aware) {
        return 1.0;
    }
    UINT dpi = 0;
    const win32::WindowDpiLookup replaced = replacedDpiLookup.load();
    const auto windowDpi = reinterpret_cast<WindowDpiCall>(find("GetDpiForWindow"));
    if (window != 0 && replaced != nullptr) {
        dpi = replaced(toWindow(window));
    } else if (window != 0 && windowDpi != nullptr) {
        dpi = windowDpi(toWindow(window));
    }
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        if (screen != nullptr) {
            dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
            ReleaseDC(nullptr, screen);
        }
    }
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

namespace win32 {
WindowDpiLookup replaceWindowDpiLookup(WindowDpiLookup lookup) {
    return replacedDpiLookup.exchange(lookup);
}
} // namespace win32

std::uint32_t tickCount() {
    return GetTickCount();
}

// The drop target needs OLE on the window's thread; the calls nest, each release pairing with
// one initialisation.
void initialiseWindowThread() {
    OleInitialize(nullptr);
}

void uninitialiseWindowThread() {
    OleUninitialize();
}

} // namespace gravelmor::platform
