#pragma once

#include "gui/DrawContext.h"
#include "gui/Geometry.h"

namespace gravelmor::gui {

class Frame;
class FrameEditor;

// A rectangle of the editor window that draws itself and reacts to the mouse, the wheel and
// drops. Views are reference counted: the creator holds the first reference and the last
// forget() destroys the view.
class View {
public:
    explicit View(const Rect& size);

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    virtual ~View();
    virtual void draw(DrawContext* context);
    // where is in frame-window coordinates.
    virtual void mouse(DrawContext* context, Point& where);
    virtual void update(DrawContext* context);
    virtual void notify(View* sender, const char* message);
    virtual bool onDrop(void** items, int count, int type, Point& where);
    virtual bool onWheel(DrawContext* context, const Point& where, float distance);
    virtual void loseFocus(DrawContext* context);
    virtual void takeFocus(DrawContext* context);
    virtual bool isDirty();
    virtual void setDirty(bool dirty);
    virtual void setMouseEnabled(bool enabled);
    virtual bool getMouseEnabled();
    virtual void setMouseableArea(const Rect& area);
    virtual Rect& getMouseableArea(Rect& out);
    // Inside the size, all four edges included.
    virtual bool hitTest(const Point& where);
    virtual void setTransparency(bool transparent);
    virtual bool getTransparency();
    // Moves or resizes the view and marks it dirty; the mouseable area stays.
    virtual void setViewSize(const Rect& size);
    virtual void setFrame(Frame* frame);
    virtual void setParentView(View* parent);
    virtual FrameEditor* getEditor();
    virtual bool removed(View* parent);
    virtual bool attached(View* parent);
    virtual void forget();
    virtual void remember();
    virtual int getReferenceCount();

    // Asks the frame, if any, to draw this view at once.
    void redraw();

    const Rect& getViewSize() const { return size_; }
    Frame* getFrame() const { return frame_; }
    View* getParentView() const { return parentView_; }

protected:
    int referenceCount_ = 1;
    Rect size_;
    Rect mouseableArea_;
    Frame* frame_ = nullptr;
    View* parentView_ = nullptr;
    bool dirty_ = true;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
};

} // namespace gravelmor::gui
