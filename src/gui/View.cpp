/*
 * Gives views their default behaviour: event handlers do nothing or report the event as not
 * handled, and the setters keep state for derived classes and the frame. Repainting is driven by
 * the dirty flag, which update() consumes, while redraw() goes through the frame at once. A view
 * without a frame has no editor and ignores redraw().
 */
#include "gui/View.h"

#include "gui/Frame.h"

namespace gravelmor::gui {

View::View(const Rect& size) : size_(size), mouseableArea_(size) {}

View::~View() = default;

void View::draw(DrawContext*) {}
void View::mouse(DrawContext*, Point&) {}

// The flag is cleared after drawing, so a dirty mark set from within draw() does not survive the
// pass.
void View::update(DrawContext* context) {
    if (isDirty()) {
        draw(context);
        setDirty(false);
    }
}

void View::notify(View*, const char*) {}
bool View::onDrop(void**, int, int, Point&) {
    return false;
}
bool View::onWheel(DrawContext*, const Point&, float) {
    return false;
}
void View::loseFocus(DrawContext*) {}
void View::takeFocus(DrawContext*) {}
bool View::isDirty() {
    return dirty_;
}
void View::setDirty(bool dirty) {
    dirty_ = dirty;
}
void View::setMouseEnabled(bool enabled) {
    mouseEnabled_ = enabled;
}
bool View::getMouseEnabled() {
    return mouseEnabled_;
}
void View::setMouseableArea(const Rect& area) {
    mouseableArea_ = area;
}

Rect& View::getMouseableArea(Rect& out) {
    out = mouseableArea_;
    return out;
}

bool View::hitTest(const Point& where) {
    return size_.pointInside(where);
}
void View::setTransparency(bool transparent) {
    transparent_ = transparent;
}
bool View::getTransparency() {
    return transparent_;
}

void View::setViewSize(const Rect& size) {
    size_ = size;
    setDirty(true);
}

void View::setFrame(Frame* frame) {
    frame_ = frame;
}
void View::setParentView(View* parent) {
    parentView_ = parent;
}
FrameEditor* View::getEditor() {
    return frame_ ? frame_->getEditor() : nullptr;
}
bool View::removed(View*) {
    return true;
}
bool View::attached(View*) {
    return true;
}

void View::forget() {
    if (referenceCount_ <= 0) {
        return;
    }
    // The view deletes itself here, so it must have been created with new, and a caller must not
    // touch it after giving up the last reference.
    if (--referenceCount_ == 0) {
        delete this;
    }
}

void View::remember() {
    ++referenceCount_;
}
int View::getReferenceCount() {
    return referenceCount_;
}

void View::redraw() {
    if (frame_) {
        frame_->redraw(this);
    }
}

} // namespace gravelmor::gui
