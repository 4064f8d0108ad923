#pragma once

#include "gui/Control.h"

namespace gravelmor::gui {

// Two-state controls: the value is 0 (off) or 1 (on). A toggle flips on each click; a kick button
// is on only while it is held down over it and always ends at 0.

// A toggle drawn from one bitmap: the off image in its upper half, the on image in the lower.
class OnOffButton : public Control {
public:
    OnOffButton(const Rect& size, ControlListener* listener, int tag, Bitmap* background);
    ~OnOffButton() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
};

// A momentary button drawn from one bitmap, the on image one image height below the off image.
// Tracking follows the left button alone; a press with anything else held flips it once.
class KickButton : public Control {
public:
    KickButton(const Rect& size, ControlListener* listener, int tag, int imageHeight,
               Bitmap* background, const Point& backgroundOffset);
    ~KickButton() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;

    int getImageHeight() const { return imageHeight_; }

protected:
    Point backgroundOffset_;
    std::int32_t imageHeight_;
};

// A toggle drawn from two bitmaps: the background is off, the handle is on. It draws itself at
// once when clicked; without both bitmaps it draws nothing.
class HandleButton : public Control {
public:
    HandleButton(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
                 Bitmap* handle, const Point& backgroundOffset);
    ~HandleButton() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;

    Bitmap* getHandle() const { return handle_; }

protected:
    Point backgroundOffset_;
    Bitmap* handle_;
};

// A momentary button drawn as a HandleButton; tracking lasts while any button or modifier key
// is down.
class HandleKickButton : public HandleButton {
public:
    HandleKickButton(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
                     Bitmap* handle, const Point& backgroundOffset);
    ~HandleKickButton() override;

    void mouse(DrawContext* context, Point& where) override;
};

} // namespace gravelmor::gui
