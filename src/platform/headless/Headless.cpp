/*
 * Plays the part of a window system in memory: windows are table entries with pixel images, and
 * the holder drives events, input and time. Posted events wait in one queue until pump, or
 * deliverOnePaint for a paint, hands them to the WindowEvents of the child window concerned. Child
 * and Field objects belong to the caller and must be deleted while the display is alive, because
 * their destructors call it. The screen image is separate and keeps its size when a fresh display
 * is made. The mutex guards only the shared pointer, not the display's state.
 */
#include "platform/headless/Headless.h"

#include "platform/raster/Raster.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <png.h>

namespace gravelmor::platform {

namespace {
struct Screen {
    raster::Image image{1024, 768, 0};
    raster::RasterDevice device{&image};
};
Screen& screen() {
    static Screen s;
    return s;
}
} // namespace

Device* acquireScreenDevice() {
    return &screen().device;
}
void releaseScreenDevice(Device*) {}

namespace headless {

namespace {
// The module's display lives while someone holds it; the next acquire after the last holder let
// go makes a fresh one.
std::mutex displayMutex;
std::weak_ptr<HeadlessDisplay> sharedDisplay;
} // namespace

// Finding and making happen under one lock, so two threads that ask at once get the same display.
// The global pointer is weak, as a strong one would carry windows, scripts and clock over to the
// next holder.
std::shared_ptr<HeadlessDisplay> acquireHeadlessDisplay() {
    std::lock_guard<std::mutex> lock(displayMutex);
    std::shared_ptr<HeadlessDisplay> display = sharedDisplay.lock();
    if (!display) {
        display = std::make_shared<HeadlessDisplay>();
        sharedDisplay = display;
    }
    return display;
}

} // namespace headless

std::shared_ptr<Display> acquireDisplay() {
    return headless::acquireHeadlessDisplay();
}

// The held display's clock; a display made later starts at 0, as this answers meanwhile.
std::uint32_t tickCount() {
    std::shared_ptr<headless::HeadlessDisplay> display;
    {
        std::lock_guard<std::mutex> lock(headless::displayMutex);
        display = headless::sharedDisplay.lock();
    }
    return display ? display->tickCount() : 0;
}

// Nothing per thread without a drop layer of the system.
void initialiseWindowThread() {}
void uninitialiseWindowThread() {}

namespace headless {

// One window of the table, host or child. Devices point at the image in here, so an entry must
// keep its address until it is erased. A destroyed child keeps its entry, marked as destroyed,
// until its owner deletes the Child.
struct HeadlessDisplay::WindowEntry {
    NativeWindow handle = 0;
    NativeWindow parent = 0;
    std::string className;
    DeviceRect screen;
    bool destroyed = false;
    // Child windows only.
    bool isChild = false;
    WindowEvents* events = nullptr;
    raster::Image image;
    CursorShape cursor = CursorShape::Saved;
    bool acceptsDrops = false;
    std::vector<DeviceRect> invalid;
    std::vector<std::unique_ptr<raster::RasterDevice>> devices;
};

// A child window: an entry of the display's table, removed when the owner deletes it.
class HeadlessDisplay::Child : public ChildWindow {
public:
    Child(HeadlessDisplay& display, NativeWindow handle) : display_(display), handle_(handle) {}
    ~Child() override { display_.childGone(handle_); }

    NativeWindow handle() const override { return handle_; }
    DeviceRect screenRect() override { return display_.screenRect(handle_); }
    // The entry owns the device and the caller borrows it. The pointer ends with releaseDevice or
    // with the deletion of this child, whichever comes first.
    Device* acquireDevice() override {
        WindowEntry* entry = display_.find(handle_);
        if (!entry || entry->destroyed) {
            return nullptr;
        }
        entry->devices.push_back(std::make_unique<raster::RasterDevice>(&entry->image));
        return entry->devices.back().get();
    }
    // Works on a destroyed window too, so devices can be handed back after destroyed() was
    // reported. A pointer that is not in this window's list is ignored.
    void releaseDevice(Device* device) override {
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
    // refuseDrops_ blocks registering only; withdrawing still succeeds on a live window. The
    // answer tells whether the request was carried out, not whether drops are accepted now.
    bool acceptDrops(bool accept) override {
        WindowEntry* entry = display_.find(handle_);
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

class HeadlessDisplay::Field : public EditField {
public:
    Field(HeadlessDisplay& display, std::string text, EditFieldEvents& events)
        : display_(display), text_(std::move(text)), events_(events) {}
    ~Field() override { display_.fieldGone(this); }
    std::string text() const override { return text_; }

    // Applies the scripted ending; the field stays open (its owner closes it on the report).
    void end(const std::string& text, EditEnd how) {
        // Return and FocusLoss both commit; only Escape leaves the old text and reports a cancel.
        if (how == EditEnd::Escape) {
            events_.cancelled();
            return;
        }
        text_ = text;
        events_.committed(text_);
    }

    std::optional<EditScript> script;

private:
    HeadlessDisplay& display_;
    std::string text_;
    EditFieldEvents& events_;
};

HeadlessDisplay::HeadlessDisplay() = default;
// Defined here, where WindowEntry is complete, because the table's unique_ptr must be able to
// delete it.
HeadlessDisplay::~HeadlessDisplay() = default;

HeadlessDisplay::WindowEntry* HeadlessDisplay::find(NativeWindow window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

const HeadlessDisplay::WindowEntry* HeadlessDisplay::find(NativeWindow window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Handles count up and are not reused within a display, which makes the handle order of windows_
// the order of creation. The parent is stored without a check.
NativeWindow HeadlessDisplay::addHostWindow(const DeviceRect& screenRect, NativeWindow parent,
                                            const std::string& className) {
    auto entry = std::make_unique<WindowEntry>();
    entry->handle = nextHandle_++;
    entry->parent = parent;
    entry->className = className;
    entry->screen = screenRect;
    const NativeWindow handle = entry->handle;
    windows_[handle] = std::move(entry);
    return handle;
}

// The rectangle is relative to the parent, the stored one is on the screen. With a parent at (100,
// 50), {10, 20, 60, 40} becomes {110, 70, 160, 90} with an image of 50 x 20. A right edge left of
// the left one gives width 0, and likewise for the height.
std::unique_ptr<ChildWindow>
HeadlessDisplay::createChild(NativeWindow parent, const DeviceRect& rect, WindowEvents& events) {
    const WindowEntry* host = find(parent);
    if (!host || host->destroyed) {
        std::fprintf(stderr, "headless display: parent %#llx is not a window\n",
                     static_cast<unsigned long long>(parent));
        return nullptr;
    }
    const int width = std::max(0, rect.right - rect.left);
    const int height = std::max(0, rect.bottom - rect.top);
    const NativeWindow handle =
        addHostWindow({host->screen.left + rect.left, host->screen.top + rect.top,
                       host->screen.left + rect.left + width, host->screen.top + rect.top + height},
                      parent, "");
    WindowEntry* entry = find(handle);
    entry->isChild = true;
    entry->events = &events;
    entry->image = raster::Image(width, height, 0);
    return std::make_unique<Child>(*this, handle);
}

void HeadlessDisplay::childGone(NativeWindow window) {
    // The native window goes with its owner, without a report to it; whatever was inside it
    // goes too.
    if (WindowEntry* entry = find(window)) {
        // Cleared first so that destroyTree does not call an owner that is in the middle of
        // deleting its window; child windows nested inside still hear destroyed().
        entry->events = nullptr;
    }
    destroyTree(window);
    windows_.erase(window);
    std::erase_if(events_, [window](const Event& e) { return e.window == window; });
}

bool HeadlessDisplay::exists(NativeWindow window) const {
    const WindowEntry* entry = find(window);
    return entry && !entry->destroyed;
}

// The result is a copy, so pump can walk it while the owners it calls make or delete windows.
std::vector<NativeWindow> HeadlessDisplay::children() const {
    std::vector<NativeWindow> result;
    for (const auto& [handle, entry] : windows_) {
        if (entry->isChild && !entry->destroyed) {
            result.push_back(handle);
        }
    }
    return result;
}

raster::Image* HeadlessDisplay::image(NativeWindow window) {
    WindowEntry* entry = find(window);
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

void HeadlessDisplay::postPaint(NativeWindow window) {
    events_.push_back({Event::Kind::Paint, window, {}, {}});
}
void HeadlessDisplay::postButtonPress(NativeWindow window, DevicePoint where) {
    events_.push_back({Event::Kind::Button, window, where, {}});
}
void HeadlessDisplay::postDrop(NativeWindow window, DropData data, DevicePoint where) {
    events_.push_back({Event::Kind::Drop, window, where, std::move(data)});
}
void HeadlessDisplay::postDestroy(NativeWindow window) {
    events_.push_back({Event::Kind::Destroy, window, {}, {}});
}

// Ends the innermost windows first: with child B in host A and child C in B, C hears destroyed()
// before B. The entries stay in the table, since Child objects still look themselves up by handle.
void HeadlessDisplay::destroyTree(NativeWindow window) {
    WindowEntry* entry = find(window);
    if (!entry || entry->destroyed) {
        return;
    }
    // Collected before the first is destroyed, because a destroyed() report may delete its Child
    // and so erase from windows_.
    std::vector<NativeWindow> inside;
    for (const auto& [handle, e] : windows_) {
        if (e->parent == window) {
            inside.push_back(handle);
        }
    }
    for (NativeWindow handle : inside) {
        destroyTree(handle);
    }
    // Marked before the report, so an owner that asks from destroyed() finds the window gone and a
    // repeated call returns at once.
    entry->destroyed = true;
    entry->acceptsDrops = false;
    entry->invalid.clear();
    if (entry->isChild && entry->events) {
        // Taken out of the entry before the call, so the end is reported once. Nothing touches the
        // entry afterwards, as the owner may delete the Child in the call.
        WindowEvents* events = entry->events;
        entry->events = nullptr;
        events->destroyed();
    }
}

// Paints the whole image, whatever part was invalidated. The list is cleared before the call, so a
// rectangle invalidated while painting stays pending, and a posted paint also settles earlier
// invalidations of its window.
void HeadlessDisplay::paintNow(WindowEntry& entry) {
    entry.invalid.clear();
    if (!entry.events) {
        return;
    }
    raster::RasterDevice device(&entry.image);
    ++deliveredPaints_;
    entry.events->paint(device, {0, 0, entry.image.width, entry.image.height});
}

// An event whose window has gone is discarded. A drop still records false then, so dropAnswers_
// gets one answer for each drop that arrives here.
void HeadlessDisplay::deliver(const Event& event) {
    WindowEntry* entry = find(event.window);
    if (!entry || entry->destroyed) {
        if (event.kind == Event::Kind::Drop) {
            dropAnswers_.push_back(false);
        }
        return;
    }
    switch (event.kind) {
    case Event::Kind::Paint:
        paintNow(*entry);
        break;
    case Event::Kind::Button:
        if (entry->events) {
            raster::RasterDevice device(&entry->image);
            entry->events->buttonPressed(device, event.where);
        }
        break;
    case Event::Kind::Drop:
        // Only a registered target hears a drop.
        dropAnswers_.push_back(entry->events && entry->acceptsDrops &&
                               entry->events->dropped(event.data, event.where));
        break;
    case Event::Kind::Destroy:
        destroyTree(event.window);
        break;
    }
}

void HeadlessDisplay::pump() {
    // Events posted while these are handled wait for the next pump.
    std::deque<Event> now;
    // childGone clears only events_, not this local queue; events in here for a window deleted
    // meanwhile are caught by the lookup in deliver.
    now.swap(events_);
    while (!now.empty()) {
        Event event = std::move(now.front());
        now.pop_front();
        deliver(event);
    }
    // Invalidated windows are painted once each, as a window system merges their regions.
    for (NativeWindow handle : children()) {
        if (WindowEntry* entry = find(handle); entry && !entry->invalid.empty()) {
            paintNow(*entry);
        }
    }
    // Edit fields opened with a script end now.
    for (Field* field : std::vector<Field*>(openFields_)) {
        if (field->script) {
            // Copied and cleared before the call: the report may delete the field, and one that
            // stays open must not end again at the next pump.
            const EditScript script = *field->script;
            field->script.reset();
            field->end(script.text, script.end);
        }
    }
}

// Posted paints come before invalidated windows, and other events keep their place in the queue.
// The first posted paint is used up even when its window is gone; the answer is then false.
bool HeadlessDisplay::deliverOnePaint() {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->kind != Event::Kind::Paint) {
            continue;
        }
        const Event event = *it;
        events_.erase(it);
        WindowEntry* entry = find(event.window);
        if (entry && !entry->destroyed) {
            paintNow(*entry);
            return true;
        }
        return false;
    }
    for (NativeWindow handle : children()) {
        if (WindowEntry* entry = find(handle); entry && !entry->invalid.empty()) {
            paintNow(*entry);
            return true;
        }
    }
    return false;
}

void HeadlessDisplay::setInput(const InputStep& step) {
    pendingInput_.clear();
    input_ = step;
}

void HeadlessDisplay::scriptInput(const std::vector<InputStep>& steps) {
    pendingInput_.insert(pendingInput_.end(), steps.begin(), steps.end());
}

// Steps first, then answers: after scripting A and B, three calls give A, B, B. cursorPosition
// does not step, so read it after this call to get the cursor of the same step.
InputState HeadlessDisplay::inputState() {
    if (!pendingInput_.empty()) {
        input_ = pendingInput_.front();
        pendingInput_.pop_front();
    }
    return input_.state;
}

DevicePoint HeadlessDisplay::cursorPosition() {
    return input_.cursor;
}

std::uint32_t HeadlessDisplay::tickCount() {
    return ticks_;
}

// ticks_ has 32 bits and wraps, while slept_ has 64: from 0xFFFFFFF0, a sleep of 32 leaves ticks_
// at 16 and adds 32 to slept_.
void HeadlessDisplay::sleep(std::uint32_t milliseconds) {
    ticks_ += milliseconds;
    slept_ += milliseconds;
    ++sleeps_;
}

void HeadlessDisplay::showMessageBox(const char* text, const char* caption) {
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    messageBoxes_.push_back({t, c});
    // Nobody can press OK here; the text must still reach whoever runs the binary.
    std::fprintf(stderr, "%s: %s\n", c, t);
}

NativeWindow HeadlessDisplay::parentOf(NativeWindow window) {
    const WindowEntry* entry = find(window);
    return entry && !entry->destroyed ? entry->parent : 0;
}

std::string HeadlessDisplay::className(NativeWindow window) {
    const WindowEntry* entry = find(window);
    return entry ? entry->className : std::string();
}

DeviceRect HeadlessDisplay::screenRect(NativeWindow window) {
    const WindowEntry* entry = find(window);
    return entry ? entry->screen : DeviceRect{};
}

void HeadlessDisplay::resize(NativeWindow window, int width, int height) {
    WindowEntry* entry = find(window);
    if (!entry || entry->destroyed) {
        return;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    entry->screen.right = entry->screen.left + width;
    entry->screen.bottom = entry->screen.top + height;
    if (entry->isChild && (width != entry->image.width || height != entry->image.height)) {
        // Keeps what fits; the devices handed out see the new size through the same image.
        raster::Image grown(width, height, 0);
        // Going from 4 x 3 to 6 x 2 keeps four columns of two rows and leaves the two new columns
        // at 0.
        for (int y = 0; y < std::min(height, entry->image.height); ++y) {
            for (int x = 0; x < std::min(width, entry->image.width); ++x) {
                grown.at(x, y) = entry->image.at(x, y);
            }
        }
        entry->image = std::move(grown);
        entry->invalid.push_back({0, 0, width, height});
    }
}

int HeadlessDisplay::dialogFrameHeight() {
    return dialogFrameHeight_;
}

// Returns at once with the scripted choice. The choice is not used up, so later calls get it too
// until another is set.
std::optional<int> HeadlessDisplay::popupMenu(const std::vector<MenuItem>& items,
                                              DevicePoint screen, MenuButton tracking) {
    menus_.push_back({items, screen, tracking});
    return menuChoice_;
}

void HeadlessDisplay::scriptEditField(const std::string& text, EditEnd end) {
    editScript_ = EditScript{text, end};
}

// The pending script moves into this field, so a field opened later has none unless scripted
// again. The caller owns the field; the display keeps only a raw pointer, which fieldGone removes.
std::unique_ptr<EditField> HeadlessDisplay::openEditField(ChildWindow& window,
                                                          const EditFieldSpec& spec,
                                                          EditFieldEvents& events) {
    editFields_.push_back({window.handle(), spec});
    auto field = std::make_unique<Field>(*this, spec.text, events);
    field->script = editScript_;
    editScript_.reset();
    openFields_.push_back(field.get());
    return field;
}

void HeadlessDisplay::fieldGone(Field* field) {
    std::erase(openFields_, field);
}

int HeadlessDisplay::openEditFieldCount() const {
    return static_cast<int>(openFields_.size());
}

RasterWindow::RasterWindow(int screenX, int screenY, int width, int height)
    : image_(width, height, 0), x_(screenX), y_(screenY) {}

RasterWindow::~RasterWindow() = default;

DeviceRect RasterWindow::screenRect() {
    return {x_, y_, x_ + image_.width, y_ + image_.height};
}

Device* RasterWindow::acquireDevice() {
    devices_.push_back(std::make_unique<raster::RasterDevice>(&image_));
    ++devicesInUse_;
    return devices_.back().get();
}

void RasterWindow::releaseDevice(Device* device) {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [device](const auto& d) { return d.get() == device; });
    if (it != devices_.end()) {
        devices_.erase(it);
        --devicesInUse_;
    }
}

void RasterWindow::moveTo(int screenX, int screenY) {
    x_ = screenX;
    y_ = screenY;
}

// Assigned into the existing image, whose address the screen device holds, so a device acquired
// earlier draws into the new one. The pixels start at 0 again.
void setScreenSize(int width, int height) {
    screen().image = raster::Image(width, height, 0);
}

void registerBitmap(int id, const raster::Image& image) {
    raster::registerBitmapImage(id, image);
}
void unregisterBitmap(int id) {
    raster::unregisterBitmapResource(id);
}

// The buffer is sized from width and height but filled from pixels, so pixels must hold exactly
// width * height values, row by row. An empty image is refused, as PNG has no zero size.
bool writePng(const raster::Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) {
        return false;
    }
    std::vector<unsigned char> rgb(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the casts cut off the higher bits.
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without padding, as in the buffer
    // above.
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok != 0;
}

} // namespace headless
} // namespace gravelmor::platform
