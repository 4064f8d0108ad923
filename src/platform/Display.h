#pragma once

// The window services of the seam as objects. A Display owns the connection to the window system
// (one per module, shared by its frames: opened with the first and closed with the last holder);
// a ChildWindow is the frame's own window inside a window the host supplies; every event of that
// window reaches one WindowEvents sink, which the frame implements. The drawing device of
// Drawing.h stays as it is: a child window hands out its device like any other Window.

#include "platform/Drawing.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gravelmor::platform {

// A native window handle as the host passes it: an HWND on Windows, an X11 Window id on Linux.
using NativeWindow = std::uintptr_t;

// The frame's cursor shapes; Saved puts back the cursor that was in use before the first change.
enum class CursorShape {
    Saved = 0,
    Wait = 1,
    ResizeWestEast = 2,
    ResizeNorthSouth = 3,
    Move = 4,
    ResizeNorthEastSouthWest = 5,
    ResizeNorthWestSouthEast = 6,
};

// What was dropped on a window: texts, or file paths (shortcuts and symbolic links already
// resolved to their targets).
struct DropData {
    enum class Kind { Text, Files };
    Kind kind = Kind::Text;
    std::vector<std::string> items;
    // The drop asks for a copy (Control held) rather than a move.
    bool copy = false;
};

// Colours of an open edit field that the window system asks the field's parent for.
struct EditFieldColors {
    ColorRef text = 0;
    ColorRef background = 0;
};

// The sink of a child window's events; the frame implements it. Every call arrives on the thread
// that owns the window, from inside Display::pump or Display::deliverOnePaint (or, on Windows,
// from the window procedure while the host's message loop runs).
class WindowEvents {
public:
    // The window needs painting; draw everything into the device (the backend clips or copies
    // as it needs, and shows the result).
    virtual void paint(Device& device, const DeviceRect& dirty) = 0;
    // A left, middle or right button went down at the point (window coordinates). The device is
    // the window's, valid for the call. During the call the display's input queries answer the
    // press and what followed it (Display::inputState).
    virtual void buttonPressed(Device& device, DevicePoint where) = 0;
    // The wheel turned over the window at the point (window coordinates): one unit of distance
    // per step, positive away from the user and to the right. Only systems that hand the wheel
    // to the window deliver it here (X11); on Windows it reaches the editor through the host.
    // During the call the input queries answer the turn's modifiers and point.
    virtual void wheelTurned(DevicePoint where, float distance) {
        (void)where;
        (void)distance;
    }
    // The screen's scale for the window changed while it is open (on Windows, the window moved
    // to a screen of another resolution in a host aware of it, or the resolution changed): the
    // scale platform::screenScale answers for the window now. Systems whose hosts tell the
    // scale they want never report it.
    virtual void screenScaleChanged(double scale) { (void)scale; }
    // Answers whether a view accepted the drop.
    virtual bool dropped(const DropData& data, DevicePoint where) = 0;
    // The colours for an edit field the window contains, or nothing to let the system choose.
    virtual std::optional<EditFieldColors> editFieldColors() = 0;
    // The window was destroyed (by the window system, for example with its parent); no event
    // follows. The ChildWindow object stays valid until its owner deletes it.
    virtual void destroyed() = 0;

protected:
    ~WindowEvents() = default;
};

// The frame's own window. Deleting it destroys the native window (unless the system already
// did) without calling destroyed().
class ChildWindow : public Window {
public:
    virtual NativeWindow handle() const = 0;
    // Resizes the window without moving it.
    virtual void setSize(int width, int height) = 0;
    // The window's devices acquired from now on draw at this scale (device pixels per panel
    // pixel); the window keeps its size until setSize.
    virtual void setScale(double scale) = 0;
    // Marks the rectangle (window coordinates) for repainting; the paint arrives through the
    // event sink later (pump or deliverOnePaint).
    virtual void invalidate(const DeviceRect& rect) = 0;
    virtual void setCursor(CursorShape shape) = 0;
    // Registers or revokes the window as a drop target; false when the system refuses.
    virtual bool acceptDrops(bool accept) = 0;
};

// A popup menu item tree. Leaf items carry the number the menu answers when they are chosen.
struct MenuItem {
    enum class Kind { Normal, Separator, Submenu };
    Kind kind = Kind::Normal;
    std::string text;
    int number = 0;
    bool greyed = false;   // drawn greyed and not selectable
    bool disabled = false; // drawn normally but not selectable
    bool checked = false;
    bool columnBreak = false;       // starts a new column
    std::vector<MenuItem> children; // Submenu only
};

// The mouse button a popup menu tracks: an item is chosen by releasing (or clicking) it.
enum class MenuButton { Left, Right };

struct EditFieldSpec {
    DeviceRect rect; // window coordinates of the field inside the child window
    std::string text;
    FontDescription font;
    EditFieldColors colors;
    enum class Align { Left, Center, Right };
    Align align = Align::Left;
};

class EditFieldEvents {
public:
    // The field ended with Return or focus loss and holds this text; it closes after the call.
    virtual void committed(const std::string& text) = 0;
    // The field ended with Escape; the text is unchanged.
    virtual void cancelled() = 0;

protected:
    ~EditFieldEvents() = default;
};

// An open single-line edit field; deleting it closes it without a report.
class EditField {
public:
    virtual ~EditField() = default;
    virtual std::string text() const = 0;
};

class Display {
public:
    virtual ~Display() = default;

    // A child window of the size at (rect.left, rect.top) inside the host's window, visible,
    // with its events going to the sink; null (with one line on standard error) when the parent
    // is not a window or the window cannot be made. Its devices draw at the scale (device pixels
    // per panel pixel), where the backend draws at scales (drawsAtScales); the rectangle and
    // every point and rectangle of the window's events stay in device pixels.
    virtual std::unique_ptr<ChildWindow> createChild(NativeWindow parent, const DeviceRect& rect,
                                                     WindowEvents& events, double scale = 1.0) = 0;

    // Handles every pending event of this display's windows; never blocks. The host's idle.
    virtual void pump() = 0;
    // Delivers at most one pending paint of any of this display's windows; true if one was
    // delivered. The idle step of the mouse-tracking loops.
    virtual bool deliverOnePaint() = 0;

    // Which buttons and modifiers are down, and the cursor in screen coordinates. Outside the
    // delivery of a press they answer the state at the moment of the call. While a window
    // delivers a press (WindowEvents::buttonPressed) they answer the pointer as its events tell
    // it, in order, however late the host's idle handles them: the state of the press itself
    // first, so that a press released long before it is handled still counts as held; each
    // cursorPosition() then moves on to what followed (the window's next queued motions, or the
    // release, where the system queues them for us; else the state at that moment), and
    // inputState() answers the buttons and modifiers there (once nothing more of the gesture
    // waits, the modifiers as they are now). A tracking loop that reads both once per pass thus
    // follows the gesture step by step to the point of its release.
    virtual InputState inputState() = 0;
    virtual DevicePoint cursorPosition() = 0;

    // Milliseconds, wrapping; and a sleep.
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;

    // The longest interval between the clicks of a double click, in milliseconds; systems
    // without a setting of their own use the usual 500.
    virtual std::uint32_t doubleClickTime() { return 500; }

    // Modal, one OK button.
    virtual void showMessageBox(const char* text, const char* caption) = 0;

    // The walk over the windows that wrap the frame's window (resizing with tightly wrapping
    // parents). Handles are of this display; 0 is "none", also above the host's top-level (a
    // window manager's frame around it is none of the host's).
    virtual NativeWindow parentOf(NativeWindow window) = 0;
    // The window's class name (Windows) or its WM_CLASS class (X11); empty when it has none.
    virtual std::string className(NativeWindow window) = 0;
    virtual DeviceRect screenRect(NativeWindow window) = 0;
    virtual void resize(NativeWindow window, int width, int height) = 0;
    // The height of a dialog frame's horizontal border, in pixels.
    virtual int dialogFrameHeight() = 0;

    // Shows the menu at the screen point, tracking the button, and answers the chosen leaf's
    // number, or nothing. At a scale other than 1 (the frame's) the menu's text and items are
    // that much larger.
    virtual std::optional<int> popupMenu(const std::vector<MenuItem>& items, DevicePoint screen,
                                         MenuButton tracking, double scale = 1.0) = 0;
    // Opens an edit field inside the window, all text selected, keyboard focus on it; the
    // rectangle and the font's height are in the window's device pixels.
    virtual std::unique_ptr<EditField> openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                                     EditFieldEvents& events) = 0;
};

// The module's display, opened by the first call and shared by every holder; it closes when the
// last holder lets go. Null when no window system is reachable (one line on standard error).
std::shared_ptr<Display> acquireDisplay();

// Whether the backend's child windows draw at scales other than 1.
bool drawsAtScales();

// The scale for a window of a host that tells none, from the screen's resolution (the window's
// own where the system knows one per window, else the system's): on Windows, its dots per inch
// over 96 in a host that is aware of the resolution (the system enlarges the windows of any other
// host itself, so 1 there); 1 on the other systems, whose hosts tell the scale they want. Never
// connects to a window system.
double screenScale(NativeWindow window = 0);

// The clock of the module's display (Display::tickCount), read without opening one: code that
// runs long before any window, or without a window system, must not connect to it for the time.
std::uint32_t tickCount();

// Per-thread set-up the drop target needs (OLE on Windows); nothing elsewhere. Calls nest.
void initialiseWindowThread();
void uninitialiseWindowThread();

} // namespace gravelmor::platform
