#pragma once

#include "platform/Display.h"
#include "platform/raster/Image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// X.h names a query class CursorShape; the seam's enum of that name wins.
#undef CursorShape

// The X11 backend's classes; only the backend and its tests include this header.
//
// The host's parent is an X window id; the frame's window is an X child window of it on the
// module's one connection (acquireDisplay(), shared by every holder and closed with the last).
// Every call that talks to the server runs inside an ErrorTrap (X11Errors.h): protocol errors on
// foreign or dead windows and a server that goes away neither reach the host's handlers nor end
// the process.
namespace gravelmor::platform::x11 {

class X11ChildWindow;
class XdndReceiver;
class X11EditField;

// The horizontal border of a dialog frame as the frame's resize walk sees it. X has no such
// system metric; this is the Windows default, so that a host window wrapping the frame with a
// 3-pixel border on each side is the last one the walk grows, on both systems.
constexpr int DialogFrameHeight = 3;

// How a window's pixels travel to the server: the raster image's 0x00RRGGBB words as they are
// (a 24- or 32-bit TrueColor visual in the machine's byte order), or converted pixel by pixel.
struct PixelFormat {
    Visual* visual = nullptr;
    int depth = 0;
    bool direct = false;
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

// The screen's default visual as a pixel format.
PixelFormat pixelFormat(::Display* connection, Screen* screen);

// Puts the rectangle of the image on the window at the same position, in the format's pixels.
void putImage(::Display* connection, ::Window window, GC gc, const PixelFormat& format,
              const raster::Image& image, const DeviceRect& rect);

// pump() handles every pending event without blocking, deliverOnePaint() one pending paint (and
// the end of our windows, which a control's tracking loop must hear of). An invalidation is kept
// on our side and painted by the next of them, without a round trip. A press is handed to its
// window with the input queries following its gesture through the window's queued motions and
// release (Display::inputState), so that a click the host's idle reads late still counts; the
// wheel's buttons (4 and 5, and 6 and 7 sideways) reach the window as turns, since our window
// takes every press and the host sees none of them.
class X11Display final : public Display, public std::enable_shared_from_this<X11Display> {
public:
    // Null when no server is reachable.
    static std::shared_ptr<X11Display> open();
    // Takes the connection over. Without shared memory every window is shown with XPutImage
    // (tests see both paths on one server).
    X11Display(::Display* connection, bool allowSharedMemory = true);
    ~X11Display() override;

    std::unique_ptr<ChildWindow> createChild(NativeWindow parent, const DeviceRect& rect,
                                             WindowEvents& events, double scale = 1.0) override;
    void pump() override;
    bool deliverOnePaint() override;
    InputState inputState() override;
    DevicePoint cursorPosition() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    void showMessageBox(const char* text, const char* caption) override;
    NativeWindow parentOf(NativeWindow window) override;
    std::string className(NativeWindow window) override;
    DeviceRect screenRect(NativeWindow window) override;
    void resize(NativeWindow window, int width, int height) override;
    int dialogFrameHeight() override { return DialogFrameHeight; }
    std::optional<int> popupMenu(const std::vector<MenuItem>& items, DevicePoint screen,
                                 MenuButton tracking, double scale = 1.0) override;
    std::unique_ptr<EditField> openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                             EditFieldEvents& events) override;

    ::Display* connection() const { return connection_; }
    // False once the server has gone away; every call then does nothing.
    bool usable() const;
    // Whether windows are shown through shared memory.
    bool sharedMemory() const { return sharedMemory_; }

private:
    friend class X11ChildWindow;
    friend class X11EditField;
    void forget(X11ChildWindow* window);
    void forget(X11EditField* field);
    X11EditField* findField(::Window id) const;
    // The input method of the locale, opened with the first edit field; null without one.
    XIM inputMethod();
    // Makes the text (the toolkit's characters) the clipboard's, served by a window of the
    // display's own for as long as the display is open or until another client takes it.
    void copyToClipboard(const std::string& text, Time time);
    void serveClipboard(const XSelectionRequestEvent& request);
    X11ChildWindow* find(::Window id) const;
    // The host's top-level window around our first window, or 0.
    ::Window ownerWindow();
    void handle(XEvent& event);
    // Every window with a pending paint gets it.
    void paintAllPending();
    // Hands a press (buttons 1 to 3) or a wheel step (4 to 7) to its window, with the input
    // queries following the gesture meanwhile.
    void deliverButton(X11ChildWindow& window, const XButtonEvent& event);
    // Moves the delivered pointer on to the next step of its gesture from the queue: the motions
    // that follow with the same buttons and modifiers, or the release; nothing when neither has
    // arrived.
    void followPointer();
    // Whether a motion or the release of the delivered gesture waits in the queue.
    bool gestureQueued();

    // The pointer as the events of a gesture being delivered tell it; the input queries answer
    // it instead of the live pointer.
    struct DeliveredPointer {
        ::Window window = 0;
        // The button whose release ends the gesture; 0 for a wheel step, which has none to
        // follow.
        unsigned button = 0;
        // X's mask of buttons and modifiers after the last event followed.
        unsigned state = 0;
        DevicePoint root;
        bool released = false;
        // The cursor was asked for: the press itself has been read.
        bool followed = false;
    };
    std::optional<DeliveredPointer> delivered_;

    ::Display* connection_;
    bool sharedMemory_ = false;
    std::vector<X11ChildWindow*> windows_;
    std::vector<X11EditField*> fields_;
    XIM inputMethod_ = nullptr;
    bool inputMethodTried_ = false;
    ::Window clipboardOwner_ = 0;
    std::string clipboardText_;
};

// The frame's window: drawn through the raster device and shown with XShmPutImage (a local
// server offering MIT-SHM) or XPutImage.
class X11ChildWindow final : public ChildWindow {
public:
    X11ChildWindow(std::shared_ptr<X11Display> display, ::Window window, const PixelFormat& format,
                   int width, int height, WindowEvents& events, double scale);
    ~X11ChildWindow() override;

    DeviceRect screenRect() override;
    Device* acquireDevice() override;
    void releaseDevice(Device* device) override;
    NativeWindow handle() const override { return window_; }
    void setSize(int width, int height) override;
    void setScale(double scale) override { scale_ = scale; }
    void invalidate(const DeviceRect& rect) override;
    void setCursor(CursorShape shape) override;
    bool acceptDrops(bool accept) override;

    bool alive() const { return alive_; }
    bool paintPending() const { return pending_.right > pending_.left; }

private:
    friend class X11Display;
    // The window system's events, from the display's dispatch.
    void exposed(const DeviceRect& rect);
    void deliverPaint();
    void pressed(DevicePoint where);
    void wheelTurned(DevicePoint where, float distance);
    void destroyedBySystem();
    void resizeSurface(int width, int height);
    // Puts the rectangle of the image on the window.
    void show(const DeviceRect& rect);
    void createSharedImage();
    void destroySharedImage();
    void freeCursors();

    std::shared_ptr<X11Display> display_;
    ::Window window_;
    PixelFormat format_;
    WindowEvents& events_;
    bool alive_ = true;
    raster::Image image_;
    // Device pixels per panel pixel of the devices it hands out.
    double scale_ = 1.0;
    DeviceRect pending_;
    std::vector<std::unique_ptr<Device>> devices_;
    // A device released inside a paint (one an off-screen surface for a view was made with)
    // shows the window when the paint ends, not half drawn.
    bool painting_ = false;
    bool showWhenPainted_ = false;
    // Shared-memory image of the window's size; nothing when the server reads no shared memory.
    XShmSegmentInfo shm_{};
    XImage* shmImage_ = nullptr;
    // The server may still be reading the segment from the previous put.
    bool shmBusy_ = false;
    std::array<Cursor, 7> cursors_{};
    GC gc_ = nullptr;
    // Cleared when the object goes, so that code that called out to the sink can tell whether
    // the sink deleted the window meanwhile.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
    // The drop target while the window accepts drops.
    std::unique_ptr<XdndReceiver> dnd_;

public:
    const PixelFormat& format() const { return format_; }
    // The sink's colours for an edit field inside the window, if it has any.
    std::optional<EditFieldColors> editFieldColors() { return events_.editFieldColors(); }
};

// Popup menus are override-redirect windows of our own on the module's connection. The pointer
// and keyboard are grabbed on the root window first (asked for again for up to a second while
// another client holds them); then a modal loop serves the menu and the paints of the display's
// windows, leaving every other event queued for the next pump.
//
// The popup menu's look and geometry; the tests need them to find items and check pixels.
constexpr ColorRef MenuFace = makeColorRef(0xF0, 0xF0, 0xF0);
constexpr ColorRef MenuFrame = makeColorRef(0x97, 0x97, 0x97);
constexpr ColorRef MenuText = makeColorRef(0, 0, 0);
constexpr ColorRef MenuGreyText = makeColorRef(0x6D, 0x6D, 0x6D);
constexpr ColorRef MenuHighlight = makeColorRef(0x33, 0x99, 0xFF);
constexpr ColorRef MenuHighlightText = makeColorRef(0xFF, 0xFF, 0xFF);
constexpr int MenuBorder = 3;
constexpr int MenuCheckWidth = 22;
constexpr int MenuArrowWidth = 22;
// The class of the menu's windows (WM_CLASS), by which tests find them.
constexpr const char* MenuWindowClass = "GravelmorMenu";

// Where each item of a menu goes, in the menu window's coordinates; separators included.
struct MenuLayout {
    int width = 0;
    int height = 0;
    std::vector<DeviceRect> items;
};
MenuLayout layOutMenu(const std::vector<MenuItem>& items);

// The menu's position for an anchor point: at the point, or moved to stay inside the screen
// (to the left of and above the point where the right and bottom edges are in the way).
DevicePoint placeMenu(DevicePoint anchor, int width, int height, int screenWidth, int screenHeight);

// The text and selection of a single-line edit field: bytes of the toolkit's character set
// (Windows-1252), a caret, and an anchor where a selection started; the selection lies between
// them.
class EditBuffer {
public:
    // All of the text is selected.
    explicit EditBuffer(std::string text);
    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    std::size_t selectionStart() const { return std::min(caret_, anchor_); }
    std::size_t selectionEnd() const { return std::max(caret_, anchor_); }
    bool hasSelection() const { return caret_ != anchor_; }

    // Replaces the selection (or inserts at the caret); the caret follows the new text. Stops
    // at the first line break and at the length limit.
    void insert(const std::string& text);
    void backspace();
    void erase();
    enum class Move { Left, Right, Home, End };
    // Moves the caret; extending keeps the anchor, otherwise a selection collapses (Left and
    // Right stop at its near edge).
    void move(Move move, bool extend);
    void setCaret(std::size_t position, bool extend);
    void selectAll();

    // The length limit of the system's edit field.
    static constexpr std::size_t Limit = 32767;

private:
    void removeSelection();
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

// UTF-8 to the toolkit's characters; characters it cannot hold and control characters are left
// out.
std::string utf8ToWindows1252(const std::string& utf8);
// ISO 8859-1 (the STRING target and XLookupString) to the toolkit's characters.
std::string latin1ToWindows1252(const std::string& latin1);
// The toolkit's characters as UTF-8 and as ISO 8859-1 ('?' for the characters it lacks).
std::string windows1252ToUtf8(const std::string& text);
std::string windows1252ToLatin1(const std::string& text);

// The edit field: a child window of our own inside the frame's window, pumped like it. It holds
// the keyboard focus while open (and gives it back), reads keys through the locale's input method
// (Xutf8LookupString, or XLookupString without one) and pastes the clipboard (UTF8_STRING, else
// STRING; no incremental transfers). Copied and cut text is served by an unmapped window of the
// display's own, so it stays on the clipboard after the field closes. Its text is in the
// toolkit's Windows-1252 characters, as the raster text draws it.
class X11EditField final : public EditField {
public:
    X11EditField(std::shared_ptr<X11Display> display, X11ChildWindow& parent,
                 const EditFieldSpec& spec, EditFieldEvents& events);
    ~X11EditField() override;
    std::string text() const override { return buffer_.text(); }

    // False when the window could not be made.
    bool created() const { return window_ != 0; }
    ::Window window() const { return window_; }
    const EditBuffer& buffer() const { return buffer_; }

private:
    friend class X11Display;
    friend class X11ChildWindow;
    void handle(XEvent& event);
    void key(XKeyEvent& event);
    void pasteArrived(const XSelectionEvent& event);
    void requestPaste(Atom target, Time time);
    // Reports once: the window closes first, then the sink hears of it.
    void finish(bool commit);
    void close();
    void releaseResources();
    // The window went with the frame's window (destroyed by the server or by its owner).
    void windowGone();
    void redraw();
    // The caret position nearest to a point of the window.
    std::size_t positionAt(int x) const;
    int textOrigin(int textWidth) const;
    int prefixWidth(std::size_t length) const;

    std::shared_ptr<X11Display> display_;
    X11ChildWindow* parent_;
    EditFieldEvents& events_;
    EditFieldSpec spec_;
    EditBuffer buffer_;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    XIC inputContext_ = nullptr;
    PixelFormat format_;
    raster::Image image_;
    Font font_ = nullptr;
    int scroll_ = 0;
    bool focused_ = false;
    bool ended_ = false;
    bool selecting_ = false;
    ::Window previousFocus_ = 0;
    int previousRevert_ = RevertToParent;
    Atom pasteProperty_ = 0;
    Atom pasteSelection_ = 0;
};

// Runs a modal message box on a connection of its own; false when no server is reachable. With
// an owner (a top-level window), window managers keep the box above it and mark it modal: the
// display's boxes are owned by the host's top-level window while an editor is open.
bool runMessageBox(const char* text, const char* caption, ::Window owner = 0);

// Geometry of the message box, which the tests need to find its button.
constexpr int MessageBoxButtonWidth = 80;
constexpr int MessageBoxButtonHeight = 26;
constexpr int MessageBoxMargin = 16;
inline DeviceRect messageBoxButton(int windowWidth, int windowHeight) {
    const int left = (windowWidth - MessageBoxButtonWidth) / 2;
    const int top = windowHeight - MessageBoxMargin - MessageBoxButtonHeight;
    return {left, top, left + MessageBoxButtonWidth, top + MessageBoxButtonHeight};
}

// CLOCK_MONOTONIC in milliseconds, wrapping at 32 bits.
std::uint32_t monotonicMilliseconds();

// The display a frame holds now, without opening one.
std::shared_ptr<Display> currentDisplay();

} // namespace gravelmor::platform::x11
