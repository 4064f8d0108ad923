/*
 * Holds an editor's views in one list, draws them into a child window and hands the window's input
 * to them. Points arrive in device pixels and are mapped to panel pixels before a view sees them.
 * Drawing walks the list forwards and input walks it backwards, so the view painted last, on top,
 * is asked first; a modal view takes precedence over the list. Painting draws everything at once,
 * while idle passes repaint what is marked dirty through a context borrowed from the window. Once
 * the window reports its destruction, updating and resizing stop.
 */
#include "gui/Frame.h"

#include "gui/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace gravelmor::gui {

namespace {
// One value for all frames of the process; being atomic, it can be set on one thread while another
// reads it.
std::atomic<int> processKnobMode{0};

// The list grows by this many entries whenever it is full.
constexpr int ViewGrowth = 10;
// A parent whose margins around its child exceed this on either axis does not wrap it tightly.
constexpr int WrappingMargin = 80;
} // namespace

void setKnobMode(int mode) {
    processKnobMode.store(mode);
}

int knobMode() {
    return processKnobMode.load();
}

// A scale of zero, below zero or NaN fails the comparison and becomes 1, because toPanel divides
// by it. Without a parent, a display or a window the frame still keeps its views; drawing that
// needs the window's device then does nothing.
Frame::Frame(const Rect& size, platform::NativeWindow parent, FrameEditor* editor, double scale)
    : View(size), editor_(editor), scale_(scale > 0.0 ? scale : 1.0), parentWindow_(parent),
      display_(platform::acquireDisplay()) {
    // Runs for each frame, with or without a window, and is paired with the call in the
    // destructor.
    platform::initialiseWindowThread();
    if (parent != 0 && display_) {
        window_ = display_->createChild(
            parent, {0, 0, toDevice(size.width()), toDevice(size.height())}, *this, scale_);
        if (window_) {
            setDropActive(true);
        }
    }
}

Frame::~Frame() {
    // The cursor and the drop registration are undone through the window, and removed views may
    // still ask the frame for it, so the window goes last.
    setCursor(0);
    setDropActive(false);
    // A virtual call in a destructor runs this class's own removeAll, not an override in a derived
    // class.
    removeAll(true);
    if (background_) {
        // Gives back the reference that setBackground took.
        background_->forget();
        background_ = nullptr;
    }
    platform::uninitialiseWindowThread();
    window_.reset();
}

int Frame::toDevice(int panel) const {
    if (scale_ == 1.0) {
        return panel;
    }
    // Rounds to the nearest pixel: 5 at scale 1.5 is 7.5, plus 0.5 gives 8. The clamp to plus or
    // minus 2^30 keeps the conversion to int defined for huge coordinates.
    return int(std::clamp(std::floor(panel * scale_ + 0.5), -1073741824.0, 1073741824.0));
}

int Frame::toPanel(int device) const {
    if (scale_ == 1.0) {
        return device;
    }
    // Floors instead of rounding, so at scale 2 the device pixels 2 and 3 both belong to panel
    // pixel 1. Device -1 becomes -1, not 0, so a point just outside the window stays outside.
    return int(std::floor(device / scale_));
}

// Drawing and updating -----------------------------------------------------------------------

void Frame::draw(DrawContext* context) {
    // Cleared even when there is no context; from here on idle may update.
    firstDrawPending_ = false;
    if (!context) {
        return;
    }
    if (background_) {
        background_->draw(context, {0, 0, background_->getWidth(), background_->getHeight()});
    }
    // A full draw leaves pending updates pending: a dirty view is drawn again by the next update.
    for (int i = 0; i < viewCount_; ++i) {
        View* view = views_[i];
        if (!view) {
            continue;
        }
        const bool wasDirty = view->isDirty();
        view->draw(context);
        view->setDirty(wasDirty);
    }
    if (modalView_) {
        modalView_->draw(context);
    }
}

void Frame::update(DrawContext* context) {
    if (!open_) {
        return;
    }
    if (modalView_) {
        // The frame's own dirty flag stays set while a modal view is up, so the full draw it asks
        // for follows once the modal view is gone.
        modalView_->update(context);
        return;
    }
    if (isDirty()) {
        draw(context);
        // Clears the frame's flag alone. With the frame and one view dirty, this pass draws
        // everything and the next one updates that view.
        setDirty(false);
        return;
    }
    for (int i = 0; i < viewCount_; ++i) {
        if (views_[i]) {
            views_[i]->update(context);
        }
    }
}

template <typename Work> bool Frame::withWindowContext(Work work) {
    if (!window_) {
        return false;
    }
    platform::Device* device = window_->acquireDevice();
    if (!device) {
        return false;
    }
    {
        // The inner block ends the context before its device is released; otherwise the context
        // would outlive the device it points to.
        DrawContext context(this, device, window_.get());
        work(&context);
    }
    window_->releaseDevice(device);
    return true;
}

void Frame::redraw(View* view) {
    withWindowContext([&](DrawContext* context) {
        // Null, the frame itself and a view outside the list all lead to a full draw. That
        // includes a modal view that was not also added to the list, which then comes out on top.
        if (view && view != this && isChild(view)) {
            view->draw(context);
        } else {
            draw(context);
        }
    });
}

bool Frame::anythingDirty() {
    // A modal view counts as dirty at all times, so each idle pass reaches its update.
    if (modalView_ || isDirty()) {
        return true;
    }
    for (int i = 0; i < viewCount_; ++i) {
        if (views_[i] && views_[i]->isDirty()) {
            return true;
        }
    }
    return false;
}

bool Frame::idle() {
    if (!open_ || firstDrawPending_ || !anythingDirty()) {
        return false;
    }
    withWindowContext([&](DrawContext* context) { update(context); });
    // Tells that an update was due, even if the window gave no device for it.
    return true;
}

// Input routing ------------------------------------------------------------------------------

void Frame::mouse(DrawContext* context, Point& where) {
    // A click anywhere ends text editing.
    endFocus();
    if (modalView_) {
        if (modalView_->hitTest(where)) {
            modalView_->mouse(context, where);
        }
        // A press beside the modal view is swallowed and does not reach the views beneath.
        return;
    }
    for (int i = viewCount_ - 1; i >= 0; --i) {
        View* view = views_[i];
        // A view with the mouse disabled is passed over, so the press falls through to the one
        // below it. The first view that takes the press ends the search.
        if (view && view->getMouseEnabled() && view->hitTest(where)) {
            view->mouse(context, where);
            return;
        }
    }
}

bool Frame::onWheel(DrawContext* context, const Point&, float distance) {
    Point location;
    getCurrentLocation(location);
    // A modal view covers the controls: the wheel reaches none of them, only the modal view
    // itself when the cursor is over it, as presses do.
    View* view = !modalView_                                       ? getViewAtCursor()
                 : modalView_->getViewSize().pointInside(location) ? modalView_
                                                                   : nullptr;
    if (!view) {
        return false;
    }
    if (context) {
        return view->onWheel(context, location, distance);
    }
    // Stays false when no device can be had and the view is therefore not asked.
    bool answer = false;
    withWindowContext(
        [&](DrawContext* temporary) { answer = view->onWheel(temporary, location, distance); });
    return answer;
}

bool Frame::onDrop(void** items, int count, int type, Point& where) {
    // Drops are refused while a modal view is up or a text is being edited.
    if (modalView_ || focusView_) {
        return false;
    }
    for (int i = viewCount_ - 1; i >= 0; --i) {
        View* view = views_[i];
        // Unlike a press, a drop that the topmost view declines is offered to the next view under
        // the point.
        if (view && view->getMouseEnabled() && view->getViewSize().pointInside(where) &&
            view->onDrop(items, count, type, where)) {
            return true;
        }
    }
    return false;
}

void Frame::notify(View*, const char*) {}
void Frame::loseFocus(DrawContext*) {}
void Frame::takeFocus(DrawContext*) {}

bool Frame::isDirty() {
    // The frame's own flag only; anythingDirty is what also looks at the views.
    return dirty_;
}

void Frame::setDirty(bool dirty) {
    dirty_ = dirty;
}

View* Frame::getViewAtCursor() {
    Point where;
    getCurrentLocation(where);
    for (int i = viewCount_ - 1; i >= 0; --i) {
        View* view = views_[i];
        // Tests the bounds alone, so a view with the mouse disabled is found here too, although a
        // press would pass it by.
        if (view && view->getViewSize().pointInside(where)) {
            return view;
        }
    }
    return nullptr;
}

void Frame::getCurrentLocation(Point& p) {
    const platform::DevicePoint cursor =
        display_ ? display_->cursorPosition() : platform::DevicePoint{};
    p.h = cursor.x;
    p.v = cursor.y;
    if (window_) {
        const platform::DeviceRect r = window_->screenRect();
        // Both positions are in device pixels, so the difference is taken first and scaled
        // afterwards: cursor 330 with the window's left edge at 300 and scale 1.5 gives 30 / 1.5 =
        // 20.
        p.h = toPanel(p.h - r.left);
        p.v = toPanel(p.v - r.top);
    }
}

// The view list ------------------------------------------------------------------------------

bool Frame::addView(View* view) {
    // Starts at null with capacity 0, where realloc acts as malloc: the first view makes room for
    // 10, the eleventh for 20. On failure nothing is stored and the caller still holds its
    // reference.
    if (viewCount_ == viewCapacity_) {
        // realloc keeps the list intact when it fails.
        const int capacity = viewCapacity_ + ViewGrowth;
        void* grown = std::realloc(views_, sizeof(View*) * std::size_t(capacity));
        if (!grown) {
            return false;
        }
        views_ = static_cast<View**>(grown);
        viewCapacity_ = capacity;
    }
    // A null entry is stored as well, which is why the loops over the list test each pointer.
    views_[viewCount_++] = view;
    if (view) {
        // The frame is set before attached runs, so the view can already use it there.
        view->setFrame(this);
        view->attached(this);
    }
    return true;
}

// Removes the first match and closes the gap in the same pass: taking B from A, B, C moves C into
// slot 1 and leaves a count of 2. The view is still listed while its removed call runs. Without
// withForget the reference passes back to the caller. The answer is true even when the view was
// not found.
bool Frame::removeView(View* view, const bool& withForget) {
    bool found = false;
    for (int i = 0; i < viewCount_; ++i) {
        if (!found && views_[i] == view) {
            found = true;
            if (view) {
                view->removed(this);
                if (withForget) {
                    view->forget();
                }
            }
        }
        if (found && i + 1 < viewCount_) {
            views_[i] = views_[i + 1];
        }
    }
    if (found) {
        --viewCount_;
    }
    return true;
}

bool Frame::removeAll(const bool& withForget) {
    endFocus();
    // Detached first, so that a view destroyed below never sees itself still listed.
    View** views = views_;
    const int count = viewCount_;
    views_ = nullptr;
    viewCount_ = 0;
    viewCapacity_ = 0;
    for (int i = 0; i < count; ++i) {
        if (views[i]) {
            views[i]->removed(this);
            if (withForget) {
                views[i]->forget();
            }
        }
    }
    // Capacity is already 0, so a later addView allocates a new list.
    std::free(views);
    return true;
}

bool Frame::isChild(View* view) {
    for (int i = 0; i < viewCount_; ++i) {
        if (views_[i] == view) {
            return true;
        }
    }
    return false;
}

View* Frame::getView(int index) const {
    return index >= 0 && index < viewCount_ ? views_[index] : nullptr;
}

// Modal and focus views, background ----------------------------------------------------------

bool Frame::setModalView(View* view) {
    // A second modal view is refused until the first is cleared with null. The frame takes no
    // reference, so the view must stay alive as long as it is modal.
    if (view && modalView_) {
        return false;
    }
    // Past the check above, this is reached with an old view only when the new one is null.
    if (modalView_) {
        modalView_->removed(this);
    }
    modalView_ = view;
    if (modalView_) {
        modalView_->attached(this);
    }
    return true;
}

void Frame::setFocusView(View* view) {
    View* previous = focusView_;
    // Changed before the old view is told, so a call back into the frame from loseFocus finds the
    // new state.
    focusView_ = view;
    if (previous) {
        previous->loseFocus(nullptr);
    }
}

void Frame::endFocus() {
    if (focusView_) {
        View* focus = focusView_;
        // Cleared before the call, so if loseFocus leads back here, nothing is left to end and it
        // cannot recurse.
        focusView_ = nullptr;
        focus->loseFocus(nullptr);
    }
}

void Frame::setBackground(Bitmap* bitmap) {
    // Remembered first: the frame may hold the only reference to the bitmap it is given again.
    if (bitmap) {
        bitmap->remember();
    }
    if (background_) {
        background_->forget();
    }
    background_ = bitmap;
}

// Edits, clock, cursor, drops ----------------------------------------------------------------

void Frame::beginEdit(int tag) {
    if (editor_) {
        forwardEdit(editor_->parameterForTag(tag), true);
    }
}

void Frame::endEdit(int tag) {
    if (editor_) {
        forwardEdit(editor_->parameterForTag(tag), false);
    }
}

void Frame::beginParameterEdit(int index) {
    forwardEdit(index, true);
}

void Frame::endParameterEdit(int index) {
    forwardEdit(index, false);
}

void Frame::forwardEdit(int index, bool begins) {
    if (!editor_ || index < 0) {
        return;
    }
    if (begins) {
        editor_->beginEdit(index);
    } else {
        editor_->endEdit(index);
    }
}

int Frame::getTicks() {
    if (!editor_) {
        return 0;
    }
    if (display_) {
        return static_cast<int>(display_->tickCount());
    }
    // Without a window system: milliseconds of the process clock.
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps about every 49.7 days and reads as negative in the upper
    // half. The clock's start is arbitrary, so only differences between two readings mean
    // anything.
    return static_cast<int>(static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

int Frame::getKnobMode() {
    return knobMode();
}

void Frame::setCursor(int type) {
    // Keeps the cast below within the seven known shapes.
    if (type < 0 || type > 6 || !window_) {
        return;
    }
    window_->setCursor(static_cast<platform::CursorShape>(type));
}

bool Frame::setDropActive(bool active) {
    // Switching off what is already off succeeds without a window, as happens when a windowless
    // frame is destroyed.
    if (!active && !dropActive_) {
        return true;
    }
    if (!window_) {
        return false;
    }
    // Only a failure to switch on counts; switching off is recorded whatever the window answers.
    if (!window_->acceptDrops(active) && active) {
        return false;
    }
    dropActive_ = active;
    return true;
}

// Resizing -----------------------------------------------------------------------------------

bool Frame::setSize(int width, int height) {
    if (!open_) {
        return false;
    }
    if (width == size_.width() && height == size_.height()) {
        return false;
    }
    // The top-left corner stays put. The size is kept in panel pixels, so a 400 by 300 frame at
    // scale 1.5 asks for a 600 by 450 window and remains 400 by 300 here.
    size_ = {size_.left, size_.top, size_.left + width, size_.top + height};
    // The windows are sized in device pixels.
    resizeWindows(toDevice(width), toDevice(height));
    return true;
}

bool Frame::setScale(double scale) {
    // Written as a negation so that NaN is turned away too.
    if (!open_ || !(scale > 0.0) || scale == scale_) {
        return false;
    }
    endFocus();
    // Must precede the toDevice calls, which read it.
    scale_ = scale;
    if (window_) {
        window_->setScale(scale_);
        const int width = toDevice(size_.width());
        const int height = toDevice(size_.height());
        resizeWindows(width, height);
        // Comes after the resize, so that the whole new area is painted again.
        window_->invalidate({0, 0, width, height});
    }
    return true;
}

// Example: a 400 by 300 window sits in a 410 by 330 parent inside a 900 by 700 one, and 500 by 400
// is asked for. The window gets 500 by 400 and the margins 10 and 30 are added, so the parent gets
// 510 by 430. Its own margin of 490 exceeds the limit, and the outer window is left alone.
void Frame::resizeWindows(int width, int height) {
    if (!window_ || !display_) {
        return;
    }
    platform::Display& display = *display_;
    // One frame on each side. When it is 0 the walk is skipped and only the frame's own window is
    // resized.
    const int border = 2 * display.dialogFrameHeight();
    int dx = 0;
    int dy = 0;
    platform::NativeWindow w = window_->handle();
    if (border != 0) {
        // Each parent whose margins around its child are small is resized with it, keeping its
        // margins: the offsets add up level by level, so every wrapper grows by the same amount.
        // The walk stops below an MDI client area, at a loose parent, or after the first window
        // whose margin is a dialog frame.
        while (true) {
            if (w == 0) {
                return;
            }
            const platform::NativeWindow p = display.parentOf(w);
            if (p == 0 || display.className(p) == "MDIClient") {
                break;
            }
            // Both rectangles are read before the resize, because the margins are those of the old
            // sizes.
            const platform::DeviceRect wr = display.screenRect(w);
            const platform::DeviceRect pr = display.screenRect(p);
            display.resize(w, width + dx, height + dy);
            const int marginX = (pr.right - pr.left) - (wr.right - wr.left);
            const int marginY = (pr.bottom - pr.top) - (wr.bottom - wr.top);
            if (marginX > WrappingMargin || marginY > WrappingMargin) {
                // Returns instead of breaking, since this window already has its new size and the
                // parent is to keep its own.
                return;
            }
            dx += marginX;
            dy += marginY;
            // The parent has not been resized yet: the next round does it, or the call after the
            // loop if the walk ends here.
            w = p;
            if (marginX == border) {
                break;
            }
        }
    }
    if (w != 0) {
        display.resize(w, width + dx, height + dy);
    }
}

// Window events ------------------------------------------------------------------------------

void Frame::paint(platform::Device& device, const platform::DeviceRect&) {
    // Everything is drawn, whatever part of the window was reported dirty.
    DrawContext context(this, &device, window_.get());
    draw(&context);
}

void Frame::buttonPressed(platform::Device& device, platform::DevicePoint where) {
    DrawContext context(this, &device, window_.get());
    Point p{toPanel(where.x), toPanel(where.y)};
    mouse(&context, p);
}

void Frame::screenScaleChanged(double scale) {
    // Without an editor the screen's scale is taken as it is; setScale ignores one that is
    // unchanged.
    const std::optional<double> taken = editor_ ? editor_->scaleForScreen(scale) : scale;
    if (taken) {
        setScale(*taken);
    }
}

// The null context makes onWheel borrow the window's device for the view that is asked.
void Frame::wheelTurned(platform::DevicePoint, float distance) {
    // The routing reads the cursor, which the display answers with the turn's point.
    onWheel(nullptr, Point{0, 0}, distance);
}

bool Frame::dropped(const platform::DropData& data, platform::DevicePoint where) {
    Point p{toPanel(where.x), toPanel(where.y)};
    if (data.kind == platform::DropData::Kind::Text) {
        if (data.items.empty()) {
            return false;
        }
        // One text, counted in bytes with its terminating zero, as a memory block holds it.
        std::string text = data.items.front();
        // The items are passed as writable memory, so a local copy is handed over. It lasts only
        // for this call, and a view that keeps the text must copy it. The text "abc" is counted as
        // 4.
        void* items[] = {text.data()};
        return onDrop(items, static_cast<int>(text.size() + 1), 1, p);
    }
    if (data.items.empty()) {
        return false;
    }
    // Copied for the same reason. The vector is not resized after the pointers are taken, so they
    // hold until onDrop returns; here the count is the number of items.
    std::vector<std::string> names(data.items);
    std::vector<void*> items;
    items.reserve(names.size());
    for (std::string& name : names) {
        items.push_back(name.data());
    }
    return onDrop(items.data(), static_cast<int>(items.size()), 0, p);
}

std::optional<platform::EditFieldColors> Frame::editFieldColors() {
    // The cast of a null focus view gives null, so having no focus and having one without colours
    // both answer nothing.
    if (auto* source = dynamic_cast<EditFieldColorSource*>(focusView_)) {
        return source->editFieldColors();
    }
    return std::nullopt;
}

void Frame::destroyed() {
    // From now on update, idle, setSize and setScale return early; the window object itself is
    // kept until the frame is destroyed.
    open_ = false;
    parentWindow_ = 0;
}

} // namespace gravelmor::gui
