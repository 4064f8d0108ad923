#pragma once

#include "gui/View.h"
#include "platform/Window.h"

namespace gravelmor::gui {

// The editor that owns a frame, as the toolkit sees it. The editor layer implements it; views
// reach it through their frame.
class FrameEditor {
public:
    // One throttled pass of repainting and host idle, run from inside mouse-tracking loops.
    virtual void idleStep() = 0;

protected:
    ~FrameEditor() = default;
};

// The root view of an editor: it owns the window the views draw into and knows the editor.
// This is the part that views and drawing contexts rely on; the view list, input routing and
// the child window's life come with the frame window.
class Frame : public View {
public:
    Frame(const Rect& size, platform::Window* window, FrameEditor* editor);

    FrameEditor* getEditor() override { return editor_; }
    platform::Window* getWindow() const { return window_; }

    // Draws the view at once over the window's device, or the whole frame for null or itself.
    void redraw(View* view);

private:
    FrameEditor* editor_;
    platform::Window* window_;
};

} // namespace gravelmor::gui
