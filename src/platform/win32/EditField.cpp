#include "platform/win32/Controls.h"
#include "platform/win32/Gdi.h"
#include "platform/win32/Module.h"

#include <cstdio>
#include <memory>
#include <string>

namespace gravelmor::platform::win32 {

namespace {

LRESULT CALLBACK fieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The edit class's own procedure, kept for a window whose field has let go of it already.
WNDPROC classProcedure = nullptr;

void* fieldOf(HWND window) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The system's single-line edit window with its procedure replaced, so that Return, Escape and
// the loss of the focus end the editing.
class Win32EditField final : public EditField {
public:
    explicit Win32EditField(EditFieldEvents& events) : events_(events) {}

    ~Win32EditField() override { close(); }

    Win32EditField(const Win32EditField&) = delete;
    Win32EditField& operator=(const Win32EditField&) = delete;

    bool open(HWND parent, const EditFieldSpec& spec) {
        DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (spec.align == EditFieldSpec::Align::Right) {
            style |= ES_RIGHT;
        } else if (spec.align == EditFieldSpec::Align::Center) {
            style |= ES_CENTER;
        }
        const DeviceRect& r = spec.rect;
        window_ =
            CreateWindowExA(0, "EDIT", spec.text.c_str(), style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, nullptr, moduleInstance(), nullptr);
        if (window_ == nullptr) {
            return false;
        }
        parent_ = parent;
        font_ = native(createFont(spec.font));
        SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SendMessageA(window_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
        SendMessageA(window_, EM_SETSEL, 0, -1);
        // Replaced before the focus moves in, so that no focus change goes unseen.
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fieldProcedure)));
        if (classProcedure == nullptr) {
            classProcedure = previous_;
        }
        previousFocus_ = SetFocus(window_);
        return true;
    }

    std::string text() const override {
        if (window_ == nullptr) {
            return ended_ ? endText_ : std::string();
        }
        const int length = GetWindowTextLengthA(window_);
        std::string out(std::size_t(length) + 1, '\0');
        const int copied = GetWindowTextA(window_, out.data(), length + 1);
        out.resize(std::size_t(copied > 0 ? copied : 0));
        return out;
    }

    HWND window() const { return window_; }

    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        WNDPROC previous = previous_;
        switch (message) {
        case WM_GETDLGCODE:
            // A host's dialog handling would take Return and Escape for its own buttons.
            return CallWindowProcA(previous, window, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                finish(wParam == VK_RETURN);
                return 0; // the window may be gone: nothing more goes to it
            }
            break;
        case WM_CHAR:
            // Their characters would only beep in a single-line field.
            if (wParam == '\r' || wParam == 0x1B) {
                return 0;
            }
            break;
        case WM_KILLFOCUS: {
            const LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
            finish(true);
            return result;
        }
        case WM_NCDESTROY:
            // Destroyed with the frame's window: nothing is left to report to.
            ended_ = true;
            release();
            window_ = nullptr;
            freeFont();
            return CallWindowProcA(previous, window, message, wParam, lParam);
        default:
            break;
        }
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }

private:
    // Reports once: the window closes first, then the sink hears of it (and may delete this).
    void finish(bool commit) {
        if (ended_) {
            return;
        }
        ended_ = true;
        endText_ = text();
        close();
        if (commit) {
            events_.committed(endText_);
        } else {
            events_.cancelled();
        }
    }

    // The window's procedure and user data go back first: the messages of its destruction
    // (a focus change among them) are the system's business then.
    void release() {
        if (window_ != nullptr) {
            SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
            SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        }
    }

    void close() {
        ended_ = true;
        if (window_ == nullptr) {
            freeFont();
            return;
        }
        HWND window = window_;
        release();
        window_ = nullptr;
        if (GetFocus() == window) {
            // Back where it was, or to the frame's window when that window is gone.
            SetFocus(previousFocus_ != nullptr && IsWindow(previousFocus_) ? previousFocus_
                                                                           : parent_);
        }
        DestroyWindow(window);
        freeFont();
    }

    void freeFont() {
        if (font_ != nullptr) {
            DeleteObject(font_);
            font_ = nullptr;
        }
    }

    EditFieldEvents& events_;
    HWND window_ = nullptr;
    HWND parent_ = nullptr;
    HWND previousFocus_ = nullptr;
    HFONT font_ = nullptr;
    WNDPROC previous_ = nullptr;
    bool ended_ = false;
    std::string endText_;

    friend LRESULT CALLBACK fieldProcedure(HWND, UINT, WPARAM, LPARAM);
};

LRESULT CALLBACK fieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* field = static_cast<Win32EditField*>(fieldOf(window));
    if (field == nullptr) {
        return classProcedure != nullptr
                   ? CallWindowProcA(classProcedure, window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    try {
        result = field->handle(window, message, wParam, lParam);
    } catch (...) {
        // An exception must not unwind through the system's message dispatch.
        std::fputs("gravelmor: an exception escaped an edit field event\n", stderr);
    }
    return result;
}

} // namespace

HWND editFieldWindow(const EditField& field) {
    const auto* ours = dynamic_cast<const Win32EditField*>(&field);
    return ours != nullptr ? ours->window() : nullptr;
}

std::unique_ptr<EditField> openEditField(HWND parent, const EditFieldSpec& spec,
                                         EditFieldEvents& events) {
    if (parent == nullptr || IsWindow(parent) == 0) {
        return nullptr;
    }
    auto field = std::make_unique<Win32EditField>(events);
    if (!field->open(parent, spec)) {
        std::fprintf(stderr, "gravelmor: cannot create the edit field (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return nullptr;
    }
    return field;
}

} // namespace gravelmor::platform::win32
