/*
 * Simulates a window system in memory with a table of windows, an event queue, a clock that sleep
 * moves on, and input that is set or scripted. The post functions only queue; pump delivers what
 * was queued, paints children that still have invalid rectangles, then ends the scripted edit
 * fields. Destruction has two stages: destroyTree marks entries and reports to their events
 * objects, while a child's entry leaves the table when its owner is deleted. Callers share one
 * display through a weak pointer guarded by a mutex.
 */
#include "platform/headless/Headless.h"
#include "platform/headless/HeadlessWindowEntry.h"
#include "platform/raster/Raster.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace gravelmor::platform {

namespace headless {

namespace {
// The module's display lives while someone holds it; the next acquire after the last holder let
// go makes a fresh one.
std::mutex displayMutex;
std::weak_ptr<HeadlessDisplay> sharedDisplay;
} // namespace

std::shared_ptr<HeadlessDisplay> acquireHeadlessDisplay() {
    // The lock covers both the look and the creation, so two threads asking at once get the same
    // display.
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
bool drawsAtScales() {
    return true;
}

double screenScale(NativeWindow) {
    return 1.0;
}

std::uint32_t tickCount() {
    // Takes a strong reference under the lock and reads the clock after letting the lock go.
    // Unlike acquireHeadlessDisplay, this does not create a display.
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

// Constructor and destructor are defined here, where WindowEntry is a complete type.
HeadlessDisplay::HeadlessDisplay() = default;
HeadlessDisplay::~HeadlessDisplay() = default;

HeadlessDisplay::WindowEntry* HeadlessDisplay::find(NativeWindow window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

const HeadlessDisplay::WindowEntry* HeadlessDisplay::find(NativeWindow window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

NativeWindow HeadlessDisplay::addHostWindow(const DeviceRect& screenRect, NativeWindow parent,
                                            const std::string& className) {
    auto entry = std::make_unique<WindowEntry>();
    // Handles count up, so a stale handle does not come to name a newer window.
    entry->handle = nextHandle_++;
    entry->parent = parent;
    entry->className = className;
    entry->screen = screenRect;
    const NativeWindow handle = entry->handle;
    windows_[handle] = std::move(entry);
    return handle;
}

bool HeadlessDisplay::exists(NativeWindow window) const {
    const WindowEntry* entry = find(window);
    return entry && !entry->destroyed;
}

std::vector<NativeWindow> HeadlessDisplay::children() const {
    // The handles are returned as a copy, so a caller can go through them while painting changes
    // the table.
    std::vector<NativeWindow> result;
    for (const auto& [handle, entry] : windows_) {
        if (entry->isChild && !entry->destroyed) {
            result.push_back(handle);
        }
    }
    return result;
}

void HeadlessDisplay::postPaint(NativeWindow window) {
    // The window is not checked when an event is posted, only when it is delivered; one destroyed
    // in between simply misses it.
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
void HeadlessDisplay::postScreenScale(NativeWindow window, double scale) {
    events_.push_back({Event::Kind::ScreenScale, window, {}, {}, scale});
}

void HeadlessDisplay::destroyTree(NativeWindow window) {
    WindowEntry* entry = find(window);
    // A window already marked stops here, so its destruction is not reported twice.
    if (!entry || entry->destroyed) {
        return;
    }
    // Handles are gathered before recursing because a destroyed() report may delete a child's
    // owner, which erases from windows_ and would upset the loop over it.
    std::vector<NativeWindow> inside;
    for (const auto& [handle, e] : windows_) {
        if (e->parent == window) {
            inside.push_back(handle);
        }
    }
    for (NativeWindow handle : inside) {
        destroyTree(handle);
    }
    entry->destroyed = true;
    entry->acceptsDrops = false;
    entry->invalid.clear();
    if (entry->isChild && entry->events) {
        WindowEvents* events = entry->events;
        // Cleared before the call, and the entry is not touched afterwards: the receiver may
        // delete its child window in response, which frees this entry.
        entry->events = nullptr;
        events->destroyed();
    }
}

void HeadlessDisplay::paintNow(WindowEntry& entry) {
    // Cleared before painting, so an invalidation made by the paint handler itself survives for a
    // later pass.
    entry.invalid.clear();
    if (!entry.events) {
        return;
    }
    raster::RasterDevice device(&entry.image, entry.scale);
    ++deliveredPaints_;
    // The whole image is offered for painting, whatever rectangles were invalid. The device lives
    // only for this call, so the handler must not keep it.
    entry.events->paint(device, {0, 0, entry.image.width, entry.image.height});
}

void HeadlessDisplay::deliver(const Event& event) {
    WindowEntry* entry = find(event.window);
    if (!entry || entry->destroyed) {
        // A drop on a window that is gone is answered with false, so each delivered drop adds one
        // answer, in order of delivery.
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
            raster::RasterDevice device(&entry->image, entry->scale);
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
    case Event::Kind::ScreenScale:
        if (entry->events) {
            entry->events->screenScaleChanged(event.scale);
        }
        break;
    }
}

void HeadlessDisplay::pump() {
    // Events posted while these are handled wait for the next pump.
    std::deque<Event> now;
    now.swap(events_);
    while (!now.empty()) {
        // Moved out and popped first, so the event no longer depends on the queue while its
        // handler runs.
        Event event = std::move(now.front());
        now.pop_front();
        deliver(event);
    }
    // Invalidated windows are painted once each, as a window system merges their regions.
    for (NativeWindow handle : children()) {
        // The handle list is a snapshot and an earlier paint may have removed a window, hence the
        // fresh lookup. A queued Paint has already emptied the list: one Paint event plus two
        // invalidations give one paint, unless the handler invalidates again.
        if (WindowEntry* entry = find(handle); entry && !entry->invalid.empty()) {
            paintNow(*entry);
        }
    }
    // Comes last, so the queued events and paints are handled while the scripted fields are still
    // open.
    endScriptedEditFields();
}

bool HeadlessDisplay::deliverOnePaint() {
    // Queued paints come before invalidated windows. Other kinds of event are stepped over and
    // keep their place for the next pump.
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->kind != Event::Kind::Paint) {
            continue;
        }
        // Copied because the erase ends the iterator, and the window's handle is still needed
        // after it.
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
    // Takes effect at once and drops whatever remains of an earlier script.
    pendingInput_.clear();
    input_ = step;
}

void HeadlessDisplay::scriptInput(const std::vector<InputStep>& steps) {
    // Appends to the steps still waiting; the current input stays until inputState takes the next
    // one.
    pendingInput_.insert(pendingInput_.end(), steps.begin(), steps.end());
}

InputState HeadlessDisplay::inputState() {
    // Each call uses up one step, and the last step then stays. After scripting A and B, three
    // calls give the states of A, B and B.
    if (!pendingInput_.empty()) {
        input_ = pendingInput_.front();
        pendingInput_.pop_front();
    }
    return input_.state;
}

DevicePoint HeadlessDisplay::cursorPosition() {
    // Does not advance the script: this is the cursor of the step that inputState last took, or of
    // the last setInput.
    return input_.cursor;
}

std::uint32_t HeadlessDisplay::tickCount() {
    return ticks_;
}

void HeadlessDisplay::sleep(std::uint32_t milliseconds) {
    // Returns at once and moves the clock instead. Two calls with 10 advance it by 20 and count as
    // two sleeps.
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
    // A destroyed window has no parent here, though className and screenRect still answer for it
    // while its entry remains.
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
    // Host windows have only their rectangle changed. A child going from 100x50 to 80x60 keeps
    // 80x50 pixels, gets ten new rows of 0 and becomes invalid as a whole; an unchanged size
    // invalidates nothing.
    if (entry->isChild && (width != entry->image.width || height != entry->image.height)) {
        // Keeps what fits; the devices handed out see the new size through the same image.
        raster::Image grown(width, height, 0);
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

std::optional<int> HeadlessDisplay::popupMenu(const std::vector<MenuItem>& items,
                                              DevicePoint screen, MenuButton tracking,
                                              double scale) {
    // The request is recorded and the preset choice returned at once, without checking it against
    // the items. The choice is not used up, so later menus get it too.
    menus_.push_back({items, screen, tracking, scale});
    return menuChoice_;
}

} // namespace headless
} // namespace gravelmor::platform
