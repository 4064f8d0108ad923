// editor: the editor's lifecycle in a real parent window: on the X display named by DISPLAY (an
// Xvfb in tests), or a Win32 window on Windows: open/idle/close cycles, a double close, a close
// without open, the parent destroyed before the close, idle without open. After each the instance
// must still play and the parent must hold no window of the editor's. A module without the editor
// flag is skipped.

#include "Context.h"
#include "Scenarios.h"
#include "kyxhost/EditorWindow.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

// The host's parent window, as kyx-view opens one: on the X display DISPLAY names, on a
// connection the validator keeps for the scenario, or a Win32 window on the desktop.
class ParentWindow {
public:
    ParentWindow(kyxhost::WindowSystem& screen, int width, int height)
        : window_(screen.createWindow("kyx-validate", width, height)) {}
    void* handle() const { return window_ ? window_->nativeParent() : nullptr; }
    // The host takes the parent down before it closes the editor.
    void destroy() { window_.reset(); }
    // Windows the editor left inside the parent.
    unsigned children() {
        if (!window_) {
            return 0;
        }
        window_->sync();
        return window_->childWindows();
    }
    void pump() {
        if (window_) {
            window_->sync();
            window_->pump();
        }
    }

private:
    std::unique_ptr<kyxhost::EditorWindow> window_;
};

// The window system the parents are made on, or nothing with the reason.
std::unique_ptr<kyxhost::WindowSystem> openScreen(Context& c, std::string& why) {
#if !defined(_WIN32)
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        why = "DISPLAY names no X display to open it on";
        return nullptr;
    }
    c.call(AudioThread, "connecting to the X display %s", name);
#else
    (void)c;
#endif
    try {
        return kyxhost::WindowSystem::open();
    } catch (const kyxhost::WindowError& e) {
        why = e.what();
        return nullptr;
    }
}

struct Size {
    int width = 0;
    int height = 0;
};

bool editorSize(Context& c, Effect& e, Size& size) {
    Rect16* rect = nullptr;
    e.dispatch(OpEditorGetRect, 0, 0, &rect);
    c.addCases();
    if (rect == nullptr) {
        c.fail("OpEditorGetRect gives no rectangle although the module has an editor");
        return false;
    }
    size.width = rect->right - rect->left;
    size.height = rect->bottom - rect->top;
    if (size.width <= 0 || size.height <= 0 || size.width > 8192 || size.height > 8192) {
        c.fail("OpEditorGetRect gives an editor of %d x %d pixels", size.width, size.height);
        return false;
    }
    return true;
}

void openIn(Context& c, Effect& e, ParentWindow& parent, const char* when) {
    const std::intptr_t answer = e.dispatch(OpEditorOpen, 0, 0, parent.handle());
    c.addCases();
    if (answer == 0) {
        c.warn("OpEditorOpen answered 0 in a real parent window (%s)", when);
    }
}

void idle(Effect& e, ParentWindow* parent, int times) {
    for (int i = 0; i < times; ++i) {
        e.dispatch(OpEditorIdle);
        if (parent != nullptr) {
            parent->pump();
        }
    }
}

void checkEmpty(Context& c, ParentWindow& parent, const char* after) {
    const unsigned left = parent.children();
    c.addCases();
    if (left > 0) {
        c.fail("after %s the parent window still holds %u window(s) of the editor", after, left);
    }
}

// One open, a few idles and the close, after which the parent must be empty again.
void openIdleClose(Context& c, Effect& e, ParentWindow& parent, const char* when, int idles,
                   const char* after) {
    openIn(c, e, parent, when);
    idle(e, &parent, idles);
    e.dispatch(OpEditorClose);
    checkEmpty(c, parent, after);
}

} // namespace

void runEditor(Context& c) {
    auto e = c.instantiate();
    if (!e->hasEditor()) {
        c.skip("no editor: skipped (the record's editor flag is clear)");
        return;
    }
    std::string why;
    const std::unique_ptr<kyxhost::WindowSystem> screen = openScreen(c, why);
    if (!screen) {
        c.skip("the module has an editor, but %s", why.c_str());
        return;
    }
    e->configure(44100.0f, 512);
    Size size;
    if (!editorSize(c, *e, size)) {
        return;
    }

    // Open, idle, close, over and over in one parent.
    {
        ParentWindow parent(*screen, size.width, size.height);
        const int cycles = c.scaled(100, 10);
        for (int i = 0; i < cycles && !c.failed(); ++i) {
            openIdleClose(c, *e, parent, "cycle", 3, "an open/close cycle");
        }
        checkUsable(c, *e, "the open/close cycles");

        // A second close after the first.
        openIn(c, *e, parent, "before a double close");
        idle(*e, &parent, 2);
        e->dispatch(OpEditorClose);
        e->dispatch(OpEditorClose);
        checkEmpty(c, parent, "a double close");
        checkUsable(c, *e, "a double close");
    }

    // Close and idle on an instance whose editor was never opened.
    {
        auto fresh = c.instantiate();
        fresh->dispatch(OpEditorClose);
        idle(*fresh, nullptr, 5);
        c.addCases();
        checkUsable(c, *fresh, "a close and idles without open");
        // And it opens normally afterwards.
        ParentWindow parent(*screen, size.width, size.height);
        openIdleClose(c, *fresh, parent, "after a close without open", 2,
                      "a close without open, then an open and close");
    }

    // The host destroys the parent window before it closes the editor.
    {
        ParentWindow parent(*screen, size.width, size.height);
        openIn(c, *e, parent, "before the parent goes");
        idle(*e, &parent, 2);
        parent.destroy();
        idle(*e, nullptr, 3);
        e->dispatch(OpEditorClose);
        c.addCases();
        checkUsable(c, *e, "a close after the parent window was destroyed");
        ParentWindow next(*screen, size.width, size.height);
        openIdleClose(c, *e, next, "after the previous parent was destroyed", 2,
                      "reopening after a destroyed parent");
    }

    // The instance closed while its editor is open: the module must take the editor down.
    {
        auto open = c.instantiate();
        ParentWindow parent(*screen, size.width, size.height);
        openIn(c, *open, parent, "before the instance closes");
        idle(*open, &parent, 2);
        open->close();
        c.addCases();
        checkEmpty(c, parent, "closing the instance with its editor open");
    }
    c.setSummary(std::to_string(size.width) + " x " + std::to_string(size.height) + " editor");
}

} // namespace kyxvalidate
