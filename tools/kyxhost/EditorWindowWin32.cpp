// The editor's top-level window on Windows. The module makes its own child window inside the
// HWND it is handed and draws there; this window only frames it, follows its size and reports
// the close request. Below a host's bar the editor's HWND is a child window of ours that the
// editor fills, and the bar is drawn by the host in the strip above it.

#include "kyxhost/EditorHost.h"
#include "kyxhost/EditorWindow.h"

#include <algorithm>
#include <windows.h>

namespace kyxhost {
namespace {

constexpr const char* ClassName = "KyxViewWindow";
constexpr const char* AreaClassName = "KyxViewEditorArea";
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

class Win32EditorWindow : public EditorWindow {
public:
    Win32EditorWindow(const std::string& title, int width, int height, int barHeight)
        : width_(std::max(1, width)), height_(std::max(1, height)), bar_(std::max(0, barHeight)) {
        const HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSEXA c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = &Win32EditorWindow::procedure;
        c.hInstance = instance;
        c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = ClassName;
        RegisterClassExA(&c); // a second window finds the class registered already
        const SIZE outer = outerSize(width_, height_ + bar_);
        window_ = CreateWindowExA(0, ClassName, title.c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.cx, outer.cy, nullptr, nullptr, instance, this);
        if (window_ == nullptr) {
            throw WindowError("cannot create a window (error " + std::to_string(GetLastError()) +
                              ")");
        }
        area_ = window_;
        if (bar_ > 0) {
            WNDCLASSEXA a{};
            a.cbSize = sizeof a;
            a.lpfnWndProc = &DefWindowProcA;
            a.hInstance = instance;
            a.hCursor = c.hCursor;
            a.hbrBackground = c.hbrBackground;
            a.lpszClassName = AreaClassName;
            RegisterClassExA(&a);
            area_ = CreateWindowExA(0, AreaClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                    0, bar_, width_, height_, window_, nullptr, instance, nullptr);
            if (area_ == nullptr) {
                DestroyWindow(window_);
                throw WindowError("cannot create the editor's area (error " +
                                  std::to_string(GetLastError()) + ")");
            }
        }
        title_ = title;
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }

    ~Win32EditorWindow() override {
        if (window_ != nullptr) {
            SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
    }

    void* nativeParent() const override { return area_; }
    void* barParent() const override { return bar_ > 0 ? window_ : nullptr; }
    int barHeight() const override { return bar_; }
    std::vector<Key> takeKeys() override { return std::move(keys_); }

    void setTitle(const std::string& title) override {
        if (title != title_) {
            title_ = title;
            SetWindowTextA(window_, title.c_str());
        }
    }

    void pump() override {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN) {
                noteKey(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        follow();
    }

    void wait(int milliseconds) override {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::max(0, milliseconds)), QS_ALLINPUT);
    }

    int eventDescriptor() const override { return -1; }
    void sync() override { GdiFlush(); }
    bool closeRequested() const override { return closed_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    unsigned childWindows() override {
        unsigned n = 0;
        for (HWND child = GetWindow(area_, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            ++n;
        }
        return n;
    }

    Pixels capture() override {
        Pixels p;
        const int height = height_ + bar_;
        p.width = width_;
        p.height = height;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height; // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HDC screen = GetDC(window_);
        const HDC memory = CreateCompatibleDC(screen);
        const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (memory == nullptr || bitmap == nullptr || bits == nullptr) {
            if (bitmap) {
                DeleteObject(bitmap);
            }
            if (memory) {
                DeleteDC(memory);
            }
            ReleaseDC(window_, screen);
            throw WindowError("cannot read the window's pixels back");
        }
        const HGDIOBJ old = SelectObject(memory, bitmap);
        // The client area as shown, the editor's child window included.
        BitBlt(memory, 0, 0, width_, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        p.rgb.resize(std::size_t(width_) * std::size_t(height) * 3);
        const auto* in = static_cast<const std::uint8_t*>(bits);
        std::uint8_t* out = p.rgb.data();
        for (std::size_t i = 0, n = std::size_t(width_) * std::size_t(height); i < n; ++i) {
            *out++ = in[4 * i + 2];
            *out++ = in[4 * i + 1];
            *out++ = in[4 * i];
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window_, screen);
        return p;
    }

private:
    static SIZE outerSize(int width, int height) {
        RECT r{0, 0, width, height};
        AdjustWindowRectEx(&r, Style, FALSE, 0);
        return {r.right - r.left, r.bottom - r.top};
    }

    // The editor's window changed size (the editor resizes its window, or ours, when it grows):
    // the inside follows the child.
    void follow() {
        const HWND child = GetWindow(area_, GW_CHILD);
        RECT client{};
        GetClientRect(area_, &client);
        int width = client.right;
        int height = client.bottom;
        if (child != nullptr) {
            RECT r{};
            GetWindowRect(child, &r);
            width = r.right - r.left;
            height = r.bottom - r.top;
        }
        if (width > 0 && height > 0 && (width != client.right || height != client.bottom)) {
            if (area_ != window_) {
                SetWindowPos(area_, nullptr, 0, 0, width, height,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            const SIZE outer = outerSize(width, height + bar_);
            SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        GetClientRect(area_, &client);
        width_ = std::max<int>(1, client.right);
        height_ = std::max<int>(1, client.bottom);
    }

    // The host's shortcuts, as the X11 keysyms the bar knows them by.
    void noteKey(WPARAM key) {
        const bool control = GetKeyState(VK_CONTROL) < 0;
        unsigned long symbol = 0;
        if (key == VK_PRIOR) {
            symbol = 0xFF55;
        } else if (key == VK_NEXT) {
            symbol = 0xFF56;
        } else if (key == VK_F2) {
            symbol = 0xFFBF;
        } else if (key >= 'A' && key <= 'Z') {
            symbol = static_cast<unsigned long>(key - 'A' + 'a');
        }
        if (symbol != 0) {
            keys_.push_back({symbol, control});
        }
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32EditorWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr) {
            switch (message) {
            case WM_CLOSE:
                // The editor is closed first; the window goes with this object.
                self->closed_ = true;
                return 0;
            case WM_DESTROY:
                self->closed_ = true;
                self->window_ = window;
                break;
            default:
                break;
            }
        }
        return DefWindowProcA(window, message, w, l);
    }

    HWND window_ = nullptr;
    HWND area_ = nullptr; // the editor's parent: window_ itself without a bar
    std::string title_;
    int width_;
    int height_;
    int bar_;
    std::vector<Key> keys_;
    bool closed_ = false;
};

} // namespace

// Windows draws on the desktop the process has; nothing to start.
SnapshotDisplay::SnapshotDisplay() = default;
SnapshotDisplay::~SnapshotDisplay() = default;

// Windows are made on the desktop the process has; there is no connection to keep.
class Win32WindowSystem : public WindowSystem {
public:
    std::unique_ptr<EditorWindow> createWindow(const std::string& title, int width,
                                               int height) override {
        return EditorWindow::create(title, width, height);
    }
};

std::unique_ptr<WindowSystem> WindowSystem::open() {
    return std::make_unique<Win32WindowSystem>();
}

// kyx-view declares no awareness of the screen's resolution, so Windows enlarges its windows
// itself on a high-density screen (and a module in it draws at 1): only an explicit setting
// tells another scale.
double desktopScale() {
    return environmentScale().value_or(1.0);
}

std::unique_ptr<EditorWindow> EditorWindow::create(const std::string& title, int width, int height,
                                                   int barHeight) {
    return std::make_unique<Win32EditorWindow>(title, width, height, barHeight);
}

} // namespace kyxhost
