#include "platform/win32/ChildWindow.h"

#include "platform/win32/Controls.h"
#include "platform/win32/DropTarget.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Module.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace gravelmor::platform::win32 {

namespace {

// Sent to the child windows of a window that a change of resolution resized, once it has been
// resized (systems since 2017; the older headers lack the name).
constexpr UINT DpiChangedAfterParent = 0x02E3;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class is shared by every frame window of the module and lives while any of them does;
// the live windows are the ones whose paints paintPendingChildren looks for.
struct ClassState {
    std::mutex mutex;
    int useCount = 0;
    std::string name;
    std::vector<HWND> liveWindows;
};

ClassState& classState() {
    static ClassState state;
    return state;
}

std::string acquireClass() {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.useCount++ == 0) {
        HINSTANCE instance = moduleInstance();
        state.name = windowClassName(instance);
        WNDCLASSA description{};
        description.style = CS_GLOBALCLASS;
        description.lpfnWndProc = windowProcedure;
        description.hInstance = instance;
        description.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        description.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        description.lpszClassName = state.name.c_str();
        // A failed registration shows as a failed window creation.
        RegisterClassA(&description);
    }
    return state.name;
}

void releaseClass() {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.useCount > 0 && --state.useCount == 0) {
        // Fails while a window of the class still exists (one another thread has not destroyed
        // yet); the next first use then finds the class registered, which is just as good.
        UnregisterClassA(state.name.c_str(), moduleInstance());
    }
}

void addLiveWindow(HWND window) {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.liveWindows.push_back(window);
}

void removeLiveWindow(HWND window) {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto& live = state.liveWindows;
    live.erase(std::remove(live.begin(), live.end(), window), live.end());
}

// The window's user data holds its ChildWindow object; one helper for both pointer widths.
void setUserData(HWND window, void* data) {
#ifdef _WIN64
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
#else
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG>(data));
#endif
}

void* userData(HWND window) {
#ifdef _WIN64
    return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
#else
    return reinterpret_cast<void*>(GetWindowLongA(window, GWL_USERDATA));
#endif
}

// The press being delivered on this thread, as its message tells it.
struct PressDelivery {
    InputState state;
    bool followed = false;
};
thread_local PressDelivery* currentPress = nullptr;

// The message's key-state word, and Alt as the thread's key state had it when the message was
// posted (the word has no bit for it).
InputState pressState(WPARAM keys) {
    InputState state;
    state.left = (keys & MK_LBUTTON) != 0;
    state.middle = (keys & MK_MBUTTON) != 0;
    state.right = (keys & MK_RBUTTON) != 0;
    state.shift = (keys & MK_SHIFT) != 0;
    state.control = (keys & MK_CONTROL) != 0;
    state.alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    return state;
}

// An exception must not unwind through the system's message dispatch, which cannot pass it on.
template <typename Call> void guarded(Call call) {
    try {
        call();
    } catch (...) {
        std::fputs("gravelmor: an exception escaped a window event\n", stderr);
    }
}

class Win32ChildWindow final : public ChildWindow {
public:
    Win32ChildWindow(WindowEvents& events, double scale) : events_(events), scale_(scale) {}

    ~Win32ChildWindow() override {
        revokeDrops();
        if (window_ != nullptr) {
            // A destroyed window's handle is left alone: it may name another window by now.
            if (!destroyed_) {
                // No event reaches the sink from here on, not even the destroy of this call.
                setUserData(window_, nullptr);
                DestroyWindow(window_);
                removeLiveWindow(window_);
            }
            releaseClass();
        }
        if (editBrush_ != nullptr) {
            DeleteObject(editBrush_);
        }
    }

    Win32ChildWindow(const Win32ChildWindow&) = delete;
    Win32ChildWindow& operator=(const Win32ChildWindow&) = delete;

    // Takes the class use that the caller acquired: released with the object.
    bool create(HWND parent, const DeviceRect& rect, const std::string& className) {
        window_ = CreateWindowExA(0, className.c_str(), "Window", WS_CHILD | WS_VISIBLE, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                  nullptr, moduleInstance(), nullptr);
        if (window_ == nullptr) {
            releaseClass();
            return false;
        }
        setUserData(window_, this);
        addLiveWindow(window_);
        return true;
    }

    NativeWindow handle() const override { return reinterpret_cast<NativeWindow>(window_); }

    DeviceRect screenRect() override {
        RECT r{};
        if (GetWindowRect(window_, &r) == 0) {
            return {};
        }
        return {r.left, r.top, r.right, r.bottom};
    }

    Device* acquireDevice() override {
        HDC dc = GetDC(window_);
        if (dc == nullptr) {
            return nullptr;
        }
        return new GdiDevice(dc, GdiDevice::Kind::Borrowed, scale_);
    }

    void releaseDevice(Device* device) override {
        if (device == nullptr) {
            return;
        }
        auto* gdi = static_cast<GdiDevice*>(device);
        ReleaseDC(window_, gdi->dc());
        delete gdi;
    }

    void setSize(int width, int height) override {
        SetWindowPos(window_, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void setScale(double scale) override { scale_ = scale; }

    void invalidate(const DeviceRect& rect) override {
        // No erase: the paint draws everything, and erasing first would flicker.
        RECT r{rect.left, rect.top, rect.right, rect.bottom};
        InvalidateRect(window_, &r, FALSE);
    }

    void setCursor(CursorShape shape) override {
        if (!cursorSaved_) {
            savedCursor_ = GetCursor();
            cursorSaved_ = true;
        }
        LPCSTR id = nullptr;
        switch (shape) {
        case CursorShape::Saved:
            SetCursor(savedCursor_);
            return;
        case CursorShape::Wait:
            id = IDC_WAIT;
            break;
        case CursorShape::ResizeWestEast:
            id = IDC_SIZEWE;
            break;
        case CursorShape::ResizeNorthSouth:
            id = IDC_SIZENS;
            break;
        case CursorShape::Move:
            id = IDC_SIZEALL;
            break;
        case CursorShape::ResizeNorthEastSouthWest:
            id = IDC_SIZENESW;
            break;
        case CursorShape::ResizeNorthWestSouthEast:
            id = IDC_SIZENWSE;
            break;
        }
        if (id != nullptr) {
            SetCursor(LoadCursorA(nullptr, id));
        }
    }

    // Registration needs OLE on the window's thread (initialiseWindowThread).
    bool acceptDrops(bool accept) override {
        if (!accept) {
            revokeDrops();
            return true;
        }
        if (dropTarget_ != nullptr) {
            return true;
        }
        if (window_ == nullptr || destroyed_) {
            return false;
        }
        // Our reference keeps the target through a refused registration, which then frees it.
        auto* target = new FrameDropTarget(&events_, window_);
        target->AddRef();
        if (RegisterDragDrop(window_, target) != S_OK) {
            target->Release();
            return false;
        }
        dropTarget_ = target;
        return true;
    }

    // The sink may delete this object from inside its paint, press or destroy call (closing the
    // editor on a click, say): after those calls only the locals are used.
    static LRESULT handleMessage(Win32ChildWindow* self, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam) {
        switch (message) {
        case WM_DESTROY: {
            // A registration must not outlive its window.
            self->revokeDrops();
            // Nothing reaches the object after this: the sink may delete it in its call.
            self->destroyed_ = true;
            setUserData(window, nullptr);
            removeLiveWindow(window);
            WindowEvents& events = self->events_;
            guarded([&] { events.destroyed(); });
            break;
        }
        case WM_PAINT: {
            if (GetUpdateRect(window, nullptr, FALSE) == 0) {
                break;
            }
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) {
                GdiDevice device(dc, GdiDevice::Kind::Borrowed, self->scale_);
                const DeviceRect dirty{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                       paint.rcPaint.bottom};
                WindowEvents& events = self->events_;
                guarded([&] { events.paint(device, dirty); });
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            // Both halves of the position word, read as unsigned 16-bit values.
            const DevicePoint where{static_cast<int>(LOWORD(lParam)),
                                    static_cast<int>(HIWORD(lParam))};
            HDC dc = GetDC(window);
            if (dc != nullptr) {
                {
                    GdiDevice device(dc, GdiDevice::Kind::Borrowed, self->scale_);
                    WindowEvents& events = self->events_;
                    // Presses nest when a modal loop of the sink dispatches messages.
                    PressDelivery press{pressState(wParam)};
                    PressDelivery* outer = std::exchange(currentPress, &press);
                    guarded([&] { events.buttonPressed(device, where); });
                    currentPress = outer;
                }
                ReleaseDC(window, dc);
            }
            return 0;
        }
        case DpiChangedAfterParent: {
            const double scale = screenScale(reinterpret_cast<NativeWindow>(window));
            WindowEvents& events = self->events_;
            guarded([&] { events.screenScaleChanged(scale); });
            return 0;
        }
        case WM_MEASUREITEM:
            if (measureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
                return TRUE;
            }
            break;
        case WM_DRAWITEM:
            if (drawMenuItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
                return TRUE;
            }
            break;
        case WM_CTLCOLOREDIT: {
            std::optional<EditFieldColors> colors;
            WindowEvents& events = self->events_;
            guarded([&] { colors = events.editFieldColors(); });
            if (!colors) {
                break;
            }
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colors->text);
            SetBkColor(dc, colors->background);
            // The field uses the brush of the latest answer only.
            if (self->editBrush_ != nullptr) {
                DeleteObject(self->editBrush_);
            }
            self->editBrush_ = CreateSolidBrush(colors->background);
            return reinterpret_cast<LRESULT>(self->editBrush_);
        }
        default:
            break;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

private:
    void revokeDrops() {
        if (dropTarget_ == nullptr) {
            return;
        }
        // A drag the system still runs may hold the target: it then reaches no sink.
        dropTarget_->detach();
        if (!destroyed_) {
            RevokeDragDrop(window_);
        }
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }

    WindowEvents& events_;
    // Device pixels per panel pixel of the window's devices.
    double scale_;
    HWND window_ = nullptr;
    FrameDropTarget* dropTarget_ = nullptr;
    bool destroyed_ = false;
    HBRUSH editBrush_ = nullptr;
    HCURSOR savedCursor_ = nullptr;
    bool cursorSaved_ = false;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* child = static_cast<Win32ChildWindow*>(userData(window));
    if (child == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return Win32ChildWindow::handleMessage(child, window, message, wParam, lParam);
}

} // namespace

std::string windowClassName(HINSTANCE instance) {
    char name[32];
    std::snprintf(name, sizeof name, "Plugin%08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(instance)));
    return name;
}

int windowClassUseCount() {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.useCount;
}

std::unique_ptr<ChildWindow> createChildWindow(HWND parent, const DeviceRect& rect,
                                               WindowEvents& events, double scale) {
    if (parent == nullptr || IsWindow(parent) == 0) {
        return nullptr;
    }
    auto child = std::make_unique<Win32ChildWindow>(events, scale > 0.0 ? scale : 1.0);
    if (!child->create(parent, rect, acquireClass())) {
        return nullptr;
    }
    return child;
}

HWND latestChildWindow() {
    ClassState& state = classState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const DWORD thread = GetCurrentThreadId();
    for (auto it = state.liveWindows.rbegin(); it != state.liveWindows.rend(); ++it) {
        if (GetWindowThreadProcessId(*it, nullptr) == thread) {
            return *it;
        }
    }
    return nullptr;
}

void paintPendingChildren() {
    std::vector<HWND> windows;
    {
        ClassState& state = classState();
        std::lock_guard<std::mutex> lock(state.mutex);
        windows = state.liveWindows;
    }
    // Painted at once rather than taken from the queue: a filtered look at the queue does not
    // find a child's paint on every system while its parent has one pending.
    const DWORD thread = GetCurrentThreadId();
    for (HWND window : windows) {
        if (GetWindowThreadProcessId(window, nullptr) == thread) {
            UpdateWindow(window);
        }
    }
}

const InputState* deliveredPress() {
    return currentPress != nullptr && !currentPress->followed ? &currentPress->state : nullptr;
}

void followPress() {
    if (currentPress != nullptr) {
        currentPress->followed = true;
    }
}

} // namespace gravelmor::platform::win32
