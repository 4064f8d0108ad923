// Interim: the input, clock, message-box and parent-walk services of the Windows display, until
// the window layer (child windows, popup menus, edit fields, drops) joins them. Until then
// createChild answers null, so an editor opened on Windows shows no window.
#include "platform/Display.h"

#include <cstdio>
#include <mutex>
#include <windows.h>

namespace gravelmor::platform {

namespace {

bool down(int key) {
    // The high bit: down at the moment of the call.
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

HWND toWindow(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

class InterimDisplay : public Display {
public:
    std::unique_ptr<ChildWindow> createChild(NativeWindow, const DeviceRect&,
                                             WindowEvents&) override {
        std::fprintf(stderr, "windows display: this build has no child windows yet\n");
        return nullptr;
    }

    // The host's message loop delivers to the window procedure; nothing to pump here.
    void pump() override {}

    bool deliverOnePaint() override {
        MSG message;
        if (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            DispatchMessageA(&message);
            return true;
        }
        return false;
    }

    InputState inputState() override {
        InputState state;
        state.left = down(VK_LBUTTON);
        state.middle = down(VK_MBUTTON);
        state.right = down(VK_RBUTTON);
        state.shift = down(VK_SHIFT);
        state.control = down(VK_CONTROL);
        state.alt = down(VK_MENU);
        return state;
    }

    DevicePoint cursorPosition() override {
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
        char name[1025] = {};
        const int n = GetClassNameA(toWindow(window), name, sizeof name);
        return n > 0 ? std::string(name, std::size_t(n)) : std::string();
    }

    DeviceRect screenRect(NativeWindow window) override {
        RECT r{};
        GetWindowRect(toWindow(window), &r);
        return {r.left, r.top, r.right, r.bottom};
    }

    void resize(NativeWindow window, int width, int height) override {
        SetWindowPos(toWindow(window), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    int dialogFrameHeight() override { return GetSystemMetrics(SM_CYDLGFRAME); }

    std::optional<int> popupMenu(const std::vector<MenuItem>&, DevicePoint) override {
        return std::nullopt;
    }

    std::unique_ptr<EditField> openEditField(ChildWindow&, const EditFieldSpec&,
                                             EditFieldEvents&) override {
        return nullptr;
    }
};

std::mutex displayMutex;
std::weak_ptr<Display> sharedDisplay;

} // namespace

std::shared_ptr<Display> acquireDisplay() {
    std::lock_guard<std::mutex> lock(displayMutex);
    std::shared_ptr<Display> display = sharedDisplay.lock();
    if (!display) {
        display = std::make_shared<InterimDisplay>();
        sharedDisplay = display;
    }
    return display;
}

// Drops arrive with the window layer; until then there is no per-thread set-up.
void initialiseWindowThread() {}
void uninitialiseWindowThread() {}

} // namespace gravelmor::platform
