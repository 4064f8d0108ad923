#pragma once

// The editor of the tests' fixture modules: a child window of the host's parent of the editor
// rectangle's size, in a background colour, on X11 (over a display connection of its own, as a
// module's editor keeps one) or Win32. What it draws over the background and what the mouse
// does are each fixture's own, through the handlers below; its events are handled in the
// editor's idle on X11 and by the host's message loop on Windows.

#include "host/EditorInterface.h"

#include <cstdint>

namespace testsupport {

struct FixtureEditorLook {
    int width = 0;
    int height = 0;
    unsigned long background = 0; // 24-bit 0xRRGGBB
    // Errors on the module's connection (a parent the host destroyed first) are dropped, as a
    // robust editor drops them; a fixture loaded into a host with its own handler keeps it.
    bool ignoreXErrors = true;
    // A faulty editor that leaves its window in the parent when closed.
    bool leaveWindowOnClose = false;
};

class FixtureEditor : public gravelmor::host::EditorInterface {
public:
    FixtureEditor(gravelmor::host::AudioEffectBase* effect, const FixtureEditorLook& look);
    ~FixtureEditor() override;

    int getRect(gravelmor::host::Rect16** out) override;
    int open(void* parent) override;
    void close() override;
    void idle() override;

protected:
    enum class Button { Left, Right };

    // The window is to be drawn: the background is there already; draw over it.
    virtual void paint() {}
    virtual void pressed(Button, int x) { (void)x; }
    // The mouse moved with the left button down.
    virtual void dragged(int x) { (void)x; }
    virtual void released(Button) {}

    // For paint(): a rectangle in a 24-bit colour.
    void fill(int x, int y, int width, int height, unsigned long rgb);
    // Draws the window again: at once on X11 (inside idle), at the next paint on Windows.
    void redraw();
    // Resizes the editor's window, as a panel that changes size does; the rectangle follows
    // when `rectangleToo`.
    void resize(int width, int height, bool rectangleToo);
    bool isOpen() const;
    int width() const { return rect_.right; }
    int height() const { return rect_.bottom; }

private:
    struct Native;
    FixtureEditorLook look_;
    gravelmor::host::Rect16 rect_;
    Native* native_;
};

} // namespace testsupport
