/*
 * Shows the fixture editor as a Win32 child window. The object's address lies in the window's user
 * data from the end of open() until close(), and the window procedure uses it to turn messages
 * into calls of paint, pressed, dragged and released; while it is null, messages get the default
 * treatment. Drawing needs the device context that exists only during WM_PAINT, so redraw() just
 * invalidates the window and the drawing follows when the host's loop delivers the paint message.
 */
#include "FixtureEditor.h"

#include <windows.h>

namespace testsupport {

using gravelmor::host::Rect16;

namespace {

// The channels are taken apart because a COLORREF keeps red in its lowest byte: 0x112233 becomes
// 0x332211.
COLORREF colour(unsigned long rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

constexpr const char* ClassName = "KyxFixtureEditor";

} // namespace

struct FixtureEditor::Native {
    HWND window = nullptr;
    HDC paintDc = nullptr; // inside WM_PAINT only

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<FixtureEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Null for the messages CreateWindowExA sends before open() has stored the pointer, and
        // again after close().
        if (self == nullptr) {
            return DefWindowProcA(window, message, w, l);
        }
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            self->native_->paintDc = BeginPaint(window, &ps);
            self->fill(0, 0, self->rect_.right, self->rect_.bottom, self->look_.background);
            self->paint();
            EndPaint(window, &ps);
            self->native_->paintDc = nullptr;
            return 0;
        }
        case WM_LBUTTONDOWN:
            // The cast to short keeps the sign: a low word of 0xFFFB is -5, not 65531.
            self->pressed(Button::Left, static_cast<short>(LOWORD(l)));
            return 0;
        case WM_RBUTTONDOWN:
            self->pressed(Button::Right, static_cast<short>(LOWORD(l)));
            return 0;
        case WM_MOUSEMOVE:
            if ((w & MK_LBUTTON) != 0) {
                self->dragged(static_cast<short>(LOWORD(l)));
            }
            return 0;
        case WM_LBUTTONUP:
            self->released(Button::Left);
            return 0;
        case WM_RBUTTONUP:
            self->released(Button::Right);
            return 0;
        default:
            return DefWindowProcA(window, message, w, l);
        }
    }
};

FixtureEditor::FixtureEditor(gravelmor::host::AudioEffectBase* effect,
                             const FixtureEditorLook& look)
    : EditorInterface(effect), look_(look), rect_{0, 0, static_cast<std::int16_t>(look.height),
                                                  static_cast<std::int16_t>(look.width)},
      native_(new Native) {}

FixtureEditor::~FixtureEditor() {
    close();
    delete native_;
}

int FixtureEditor::getRect(Rect16** out) {
    *out = &rect_;
    return 1;
}

int FixtureEditor::open(void* parent) {
    EditorInterface::open(parent);
    WNDCLASSA c{};
    c.lpfnWndProc = &Native::procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = ClassName;
    RegisterClassA(&c); // a second editor finds the class registered already
    // Bottom comes before right, hence height before width. Set anew at each open, as resize() may
    // have changed it since.
    rect_ = Rect16{0, 0, static_cast<std::int16_t>(look_.height),
                   static_cast<std::int16_t>(look_.width)};
    native_->window =
        CreateWindowExA(0, ClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, look_.width, look_.height,
                        static_cast<HWND>(parent), nullptr, c.hInstance, nullptr);
    if (native_->window == nullptr) {
        return 0;
    }
    SetWindowLongPtrA(native_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return 1;
}

void FixtureEditor::close() {
    if (native_->window != nullptr) {
        // Comes first so that the messages DestroyWindow sends, and those of a window left behind,
        // find no editor; when the destructor calls this, the derived class's handlers are gone
        // already.
        SetWindowLongPtrA(native_->window, GWLP_USERDATA, 0);
        if (!look_.leaveWindowOnClose) {
            DestroyWindow(native_->window);
        }
        native_->window = nullptr;
    }
}

bool FixtureEditor::isOpen() const {
    return native_->window != nullptr;
}

// The host's message loop delivers the window's messages.
void FixtureEditor::idle() {}

void FixtureEditor::fill(int x, int y, int width, int height, unsigned long rgb) {
    if (native_->paintDc == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const HBRUSH brush = CreateSolidBrush(colour(rgb));
    const RECT r{x, y, x + width, y + height};
    FillRect(native_->paintDc, &r, brush);
    DeleteObject(brush);
}

void FixtureEditor::redraw() {
    if (isOpen()) {
        // FALSE asks for no erasing, since WM_PAINT fills the background itself.
        InvalidateRect(native_->window, nullptr, FALSE);
    }
}

void FixtureEditor::resize(int width, int height, bool rectangleToo) {
    // When false, rect_ keeps the old size, and so does the background fill in WM_PAINT.
    if (rectangleToo) {
        rect_.right = static_cast<std::int16_t>(width);
        rect_.bottom = static_cast<std::int16_t>(height);
    }
    if (isOpen()) {
        SetWindowPos(native_->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    }
}

} // namespace testsupport
