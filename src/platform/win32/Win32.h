#pragma once

#include "platform/Window.h"

#include <memory>

// What the Windows backend offers beyond the seam, for tests and tools.
namespace gravelmor::platform::win32 {

// Surfaces created and not yet deleted, so that tests can see images being freed.
int liveSurfaceCount();

// A window without a window: its pixels are a bitmap compatible with the screen, selected into
// a memory device for the window's whole life, placed on the screen at (screenX, screenY).
// Drawing into it is drawing on a real GDI memory device, with no display needed.
class MemoryWindow : public Window {
public:
    MemoryWindow(int screenX, int screenY, int width, int height);
    ~MemoryWindow() override;
    MemoryWindow(const MemoryWindow&) = delete;
    MemoryWindow& operator=(const MemoryWindow&) = delete;

    DeviceRect screenRect() override;
    Device* acquireDevice() override;
    void releaseDevice(Device* device) override;

private:
    struct State;
    std::unique_ptr<State> state_;
    int x_;
    int y_;
    int width_;
    int height_;
};

} // namespace gravelmor::platform::win32
