/*
 * Provides a device on the whole screen and an off-screen window backed by a memory bitmap. The
 * devices are thin objects around a DC that is owned elsewhere: the screen's goes back to the
 * system on release, and the memory window's lasts until its destructor. Each acquired device is
 * to be released through its matching function.
 */
#include "platform/Window.h"

#include "platform/win32/Gdi.h"
#include "platform/win32/Win32.h"

#include <vector>

namespace gravelmor::platform {

Device* acquireScreenDevice() {
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) {
        return nullptr;
    }
    return new win32::GdiDevice(dc, win32::GdiDevice::Kind::Borrowed);
}

void releaseScreenDevice(Device* device) {
    if (device == nullptr) {
        return;
    }
    // The cast is unchecked, so the device must come from acquireScreenDevice. Its DC is read
    // before the object is deleted.
    auto* gdi = static_cast<win32::GdiDevice*>(device);
    ReleaseDC(nullptr, gdi->dc());
    delete gdi;
}

namespace win32 {

struct MemoryWindow::State {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Stays null when the bitmap was never selected, which tells the destructor to skip restoring.
    HGDIOBJ previous = nullptr;
    std::vector<std::unique_ptr<GdiDevice>> handedOut;
};

MemoryWindow::MemoryWindow(int screenX, int screenY, int width, int height)
    : state_(std::make_unique<State>()), x_(screenX), y_(screenY), width_(width), height_(height) {
    ScreenDc screen;
    state_->dc = CreateCompatibleDC(screen.get());
    state_->bitmap = CreateCompatibleBitmap(screen.get(), width, height);
    if (state_->dc != nullptr && state_->bitmap != nullptr) {
        state_->previous = SelectObject(state_->dc, state_->bitmap);
    }
}

MemoryWindow::~MemoryWindow() {
    // Devices still handed out refer to the DC, so they go before it does.
    state_->handedOut.clear();
    if (state_->dc != nullptr) {
        if (state_->previous != nullptr) {
            SelectObject(state_->dc, state_->previous);
        }
        DeleteDC(state_->dc);
    }
    if (state_->bitmap != nullptr) {
        DeleteObject(state_->bitmap);
    }
}

DeviceRect MemoryWindow::screenRect() {
    return {x_, y_, x_ + width_, y_ + height_};
}

// The device behaves as a window's own device context: not a memory device to the callers,
// so nothing selects another surface into it.
Device* MemoryWindow::acquireDevice() {
    if (state_->dc == nullptr) {
        return nullptr;
    }
    // Devices acquired together share one DC, so state set through one shows in the others.
    state_->handedOut.push_back(std::make_unique<GdiDevice>(state_->dc, GdiDevice::Kind::Borrowed));
    return state_->handedOut.back().get();
}

void MemoryWindow::releaseDevice(Device* device) {
    auto& handed = state_->handedOut;
    for (auto it = handed.begin(); it != handed.end(); ++it) {
        // A null or unknown pointer matches nothing and is ignored.
        if (it->get() == device) {
            handed.erase(it);
            return;
        }
    }
}

} // namespace win32
} // namespace gravelmor::platform
