#pragma once

#include "gui/View.h"
#include "platform/Display.h"

#include <memory>
#include <optional>

namespace gravelmor::gui {

class Bitmap;

// The editor that owns a frame, as the toolkit sees it. The editor layer implements it; views
// reach it through their frame.
class FrameEditor {
public:
    // One throttled pass of repainting and host idle, run from inside mouse-tracking loops.
    virtual void idleStep() = 0;
    // The parameter index a control's tag stands for, or -1 when it stands for none: a panel's
    // tags need not be parameter indices, and the host must hear about the parameter.
    virtual int parameterForTag(int tag) = 0;
    // The host hears that the user begins and ends changing the parameter of this index (one
    // that parameterForTag answered).
    virtual void beginEdit(int index) = 0;
    virtual void endEdit(int index) = 0;
    // The screen's scale for the frame's window changed to this while the frame is open: the
    // scale the frame is to draw at from now on, or nothing to keep its own (an editor whose
    // host tells the scale keeps the host's).
    virtual std::optional<double> scaleForScreen(double screenScale) { return screenScale; }

protected:
    ~FrameEditor() = default;
};

// A view that keeps an edit field open (the text edit) answers the colours the window system
// asks for while the field is the frame's focus view.
class EditFieldColorSource {
public:
    virtual platform::EditFieldColors editFieldColors() = 0;

protected:
    ~EditFieldColorSource() = default;
};

// The process-wide knob mode that the editor sets when the host announces its preference; 2 is
// linear dragging, anything else circular.
void setKnobMode(int mode);
int knobMode();

// The root of an editor's view tree and its bridge to the platform: it owns the child window
// inside the host's window, paints the background and the views into it, routes presses, wheel
// turns and drops to the right view, keeps the one modal and the one focus view, updates dirty
// views when the editor idles, and tells the effect when a control's edit begins and ends.
class Frame : public View, private platform::WindowEvents {
public:
    // Makes the child window (at (0, 0), the frame's width and height) inside the parent, when
    // one is given and the display can make it; with the window, dropping is activated. At a
    // scale other than 1 the window is that much larger and draws everything that much larger,
    // while the frame and its views keep working in panel pixels: the frame maps the window's
    // points back to them.
    Frame(const Rect& size, platform::NativeWindow parent, FrameEditor* editor, double scale = 1.0);
    ~Frame() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
    void update(DrawContext* context) override;
    void notify(View* sender, const char* message) override;
    bool onDrop(void** items, int count, int type, Point& where) override;
    bool onWheel(DrawContext* context, const Point& where, float distance) override;
    void loseFocus(DrawContext* context) override;
    void takeFocus(DrawContext* context) override;
    bool isDirty() override;
    void setDirty(bool dirty) override;
    FrameEditor* getEditor() override { return editor_; }
    // The views the frame holds; it takes over the caller's reference.
    virtual bool addView(View* view);
    virtual bool removeView(View* view, const bool& withForget);
    virtual bool removeAll(const bool& withForget);
    virtual bool isChild(View* view);

    bool setDropActive(bool active);
    // Draws at once over the window's device: the view if it is one of the frame's, otherwise
    // everything.
    void redraw(View* view);
    // Updates dirty views; nothing before the first full draw or without anything dirty.
    bool idle();
    int getTicks();
    int getKnobMode();
    // Resizes the frame, its window and the host windows that tightly wrap it.
    bool setSize(int width, int height);
    // Draws at another scale from now on: the window and the host windows that tightly wrap it
    // take the new device size, and everything is painted again, while the frame and its views
    // keep their panel pixels. A text being edited ends first, as a click elsewhere ends it
    // (its field was opened at the old size). False when the scale is not above 0 or is the
    // frame's already.
    bool setScale(double scale);
    void setBackground(Bitmap* bitmap);
    Bitmap* getBackground() const { return background_; }
    bool setModalView(View* view);
    View* getModalView() const { return modalView_; }
    void setFocusView(View* view);
    View* getFocusView() const { return focusView_; }
    // Tell the effect that an edit of the control with this tag begins or ends.
    void beginEdit(int tag);
    void endEdit(int tag);
    // The same for a parameter index, which does not go through the editor's tag table.
    void beginParameterEdit(int index);
    void endParameterEdit(int index);
    View* getViewAtCursor();
    // The cursor relative to the frame's window; screen coordinates without a window.
    void getCurrentLocation(Point& p);
    // 0 the saved cursor, 1 wait, 2 west-east, 3 north-south, 4 move, 5 north-east/south-west,
    // 6 north-west/south-east; anything else is ignored.
    void setCursor(int type);

    int getViewCount() const { return viewCount_; }
    int getViewCapacity() const { return viewCapacity_; }
    View* getView(int index) const;
    bool isOpen() const { return open_; }
    // Device pixels of the window per panel pixel.
    double getScale() const { return scale_; }
    // A panel coordinate in the window's device pixels, and a device coordinate (relative to
    // the window) in panel pixels.
    int toDevice(int panel) const;
    int toPanel(int device) const;
    bool isDropActive() const { return dropActive_; }
    platform::NativeWindow getParentWindow() const { return parentWindow_; }
    platform::ChildWindow* getWindow() const { return window_.get(); }
    platform::Display* getDisplay() const { return display_.get(); }

private:
    // WindowEvents.
    void paint(platform::Device& device, const platform::DeviceRect& dirty) override;
    void buttonPressed(platform::Device& device, platform::DevicePoint where) override;
    void wheelTurned(platform::DevicePoint where, float distance) override;
    void screenScaleChanged(double scale) override;
    bool dropped(const platform::DropData& data, platform::DevicePoint where) override;
    std::optional<platform::EditFieldColors> editFieldColors() override;
    void destroyed() override;

    // Runs the drawing with a temporary context over the window's device; false without one.
    template <typename Work> bool withWindowContext(Work work);
    bool anythingDirty();
    // Sizes the window, and the host windows that tightly wrap it, to this many device pixels.
    void resizeWindows(int width, int height);
    // Ends the text being edited, if any.
    void endFocus();
    // Tells the effect that an edit of the tag's parameter begins or ends; nothing for a tag that
    // stands for no parameter.
    void forwardEdit(int index, bool begins);

    FrameEditor* editor_;
    double scale_;
    platform::NativeWindow parentWindow_;
    Bitmap* background_ = nullptr;
    int viewCount_ = 0;
    int viewCapacity_ = 0;
    View** views_ = nullptr;
    View* modalView_ = nullptr;
    View* focusView_ = nullptr;
    bool firstDrawPending_ = true;
    bool open_ = true;
    bool dropActive_ = false;
    // The display goes after the window it made.
    std::shared_ptr<platform::Display> display_;
    std::unique_ptr<platform::ChildWindow> window_;
};

} // namespace gravelmor::gui
