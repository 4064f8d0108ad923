/*
 * Keeps child windows as entries in the display's window table. createChild adds an entry and
 * returns an owner object that holds just the display reference and the handle, so its calls look
 * the entry up afresh and cope with it being gone. Devices, size, scale, cursor and invalid
 * rectangles live in the entry, where painting and the query functions read them. Deleting the
 * owner calls back into the display, so the display must outlive it.
 */
#include "platform/headless/Headless.h"
#include "platform/headless/HeadlessWindowEntry.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <cstdio>

namespace gravelmor::platform::headless {

// A child window: an entry of the display's table, removed when the owner deletes it.
class HeadlessDisplay::Child : public ChildWindow {
public:
    Child(HeadlessDisplay& display, NativeWindow handle) : display_(display), handle_(handle) {}
    ~Child() override { display_.childGone(handle_); }

    NativeWindow handle() const override { return handle_; }
    DeviceRect screenRect() override { return display_.screenRect(handle_); }
    Device* acquireDevice() override {
        WindowEntry* entry = display_.find(handle_);
        if (!entry || entry->destroyed) {
            return nullptr;
        }
        // The entry owns the device and the caller gets a plain pointer. Holding it by unique_ptr
        // keeps that address good when the vector grows; it ends with releaseDevice or when the
        // entry is erased.
        entry->devices.push_back(
            std::make_unique<raster::RasterDevice>(&entry->image, entry->scale));
        return entry->devices.back().get();
    }
    void releaseDevice(Device* device) override {
        // No test for a destroyed window, unlike acquireDevice: a device taken earlier can still
        // be given back. A pointer the entry does not hold is ignored.
        WindowEntry* entry = display_.find(handle_);
        if (!entry) {
            return;
        }
        auto it = std::find_if(entry->devices.begin(), entry->devices.end(),
                               [device](const auto& d) { return d.get() == device; });
        if (it != entry->devices.end()) {
            entry->devices.erase(it);
        }
    }
    void setSize(int width, int height) override { display_.resize(handle_, width, height); }
    void setScale(double scale) override {
        if (WindowEntry* entry = display_.find(handle_)) {
            entry->scale = scale;
        }
    }
    void invalidate(const DeviceRect& rect) override {
        if (WindowEntry* entry = display_.find(handle_); entry && !entry->destroyed) {
            entry->invalid.push_back(rect);
        }
    }
    void setCursor(CursorShape shape) override {
        if (WindowEntry* entry = display_.find(handle_)) {
            entry->cursor = shape;
        }
    }
    bool acceptDrops(bool accept) override {
        WindowEntry* entry = display_.find(handle_);
        // The display's refusal applies to registering only, so withdrawing still works while it
        // is set. A refused call leaves the earlier registration as it was.
        if (!entry || entry->destroyed || (accept && display_.refuseDrops_)) {
            return false;
        }
        entry->acceptsDrops = accept;
        return true;
    }

private:
    HeadlessDisplay& display_;
    NativeWindow handle_;
};

std::unique_ptr<ChildWindow> HeadlessDisplay::createChild(NativeWindow parent,
                                                          const DeviceRect& rect,
                                                          WindowEvents& events, double scale) {
    const WindowEntry* host = find(parent);
    if (!host || host->destroyed) {
        std::fprintf(stderr, "headless display: parent %#llx is not a window\n",
                     static_cast<unsigned long long>(parent));
        return nullptr;
    }
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    // The rectangle is relative to the parent's corner: with the parent's left at 100, a rect from
    // 10 to 60 lands at 110 to 160. Reversed edges were already made size 0.
    const NativeWindow handle =
        addHostWindow({host->screen.left + rect.left, host->screen.top + rect.top,
                       host->screen.left + rect.left + width, host->screen.top + rect.top + height},
                      parent, "");
    WindowEntry* entry = find(handle);
    entry->isChild = true;
    // Kept as a pointer, so the events object must live until the child is deleted or has reported
    // its destruction.
    entry->events = &events;
    entry->image = raster::Image(width, height, 0);
    entry->scale = scale;
    return std::make_unique<Child>(*this, handle);
}

void HeadlessDisplay::childGone(NativeWindow window) {
    // The native window goes with its owner, without a report to it; whatever was inside it
    // goes too.
    if (WindowEntry* entry = find(window)) {
        entry->events = nullptr;
    }
    // This must come before the erase, since it finds the window by its handle. Children inside
    // are marked destroyed, but their entries stay until their own owners go.
    destroyTree(window);
    windows_.erase(window);
    // Events that pump has already taken out of the queue are not reached here; deliver drops them
    // when its lookup fails.
    std::erase_if(events_, [window](const Event& e) { return e.window == window; });
}

raster::Image* HeadlessDisplay::image(NativeWindow window) {
    WindowEntry* entry = find(window);
    // Null for a host window. A destroyed child still gives its last pixels until its owner is
    // deleted.
    return entry && entry->isChild ? &entry->image : nullptr;
}

CursorShape HeadlessDisplay::cursor(NativeWindow window) const {
    const WindowEntry* entry = find(window);
    return entry ? entry->cursor : CursorShape::Saved;
}

bool HeadlessDisplay::acceptsDrops(NativeWindow window) const {
    const WindowEntry* entry = find(window);
    return entry && entry->acceptsDrops;
}

int HeadlessDisplay::devicesInUse() const {
    int count = 0;
    for (const auto& [handle, entry] : windows_) {
        count += static_cast<int>(entry->devices.size());
    }
    return count;
}

std::vector<DeviceRect> HeadlessDisplay::pendingInvalidations(NativeWindow window) const {
    const WindowEntry* entry = find(window);
    return entry ? entry->invalid : std::vector<DeviceRect>{};
}

} // namespace gravelmor::platform::headless
