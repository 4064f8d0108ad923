/*
 * Shows a modal message box with a single OK button over an X connection of its own, apart from
 * any the caller has. The text is wrapped and measured first, which fixes the window's size. The
 * whole box is then drawn into a memory image and copied to the window whenever the server asks or
 * the button changes its look. An event loop blocks the calling thread until the box is dismissed,
 * its window is destroyed or the connection breaks. All X calls after adoption run inside one
 * ErrorTrap, which outlives the closing of the connection.
 */
#include "platform/raster/Raster.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace gravelmor::platform::x11 {

namespace {
constexpr int MaxTextWidth = 360;
constexpr int MinWindowWidth = 200;
constexpr int ButtonGap = 14;
constexpr ColorRef Face = makeColorRef(0xF0, 0xF0, 0xF0);
constexpr ColorRef Ink = makeColorRef(0, 0, 0);
constexpr ColorRef Edge = makeColorRef(0x70, 0x70, 0x70);
constexpr ColorRef Pressed = makeColorRef(0xCC, 0xCC, 0xCC);

// Breaks the text into lines no wider than the limit, at spaces where it can and inside a word
// that is wider than a line by itself; newlines always break.
std::vector<std::string> wrap(Font font, const std::string& text, int limit) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end of the text, so an empty text gives one blank line and a
    // trailing newline adds one more.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t next = paragraph.find(' ', i);
            if (next == std::string::npos) {
                next = paragraph.size();
            }
            std::string word = paragraph.substr(i, next - i);
            // Spaces at the start of a line are dropped, because an empty line takes the word
            // alone; doubled spaces further in are kept while they fit.
            std::string candidate = line.empty() ? word : line + " " + word;
            if (raster::measureText(font, candidate.c_str()).width <= limit) {
                line = std::move(candidate);
            } else {
                if (!line.empty()) {
                    lines.push_back(line);
                }
                // A word too wide for any line is cut where it must be.
                while (word.size() > 1 && raster::measureText(font, word.c_str()).width > limit) {
                    // Tries ever shorter pieces but never less than one byte, so each pass
                    // shortens the word and the loop ends even if a single character is wider than
                    // the limit.
                    std::size_t fit = word.size() - 1;
                    while (fit > 1 &&
                           raster::measureText(font, word.substr(0, fit).c_str()).width > limit) {
                        --fit;
                    }
                    lines.push_back(word.substr(0, fit));
                    word.erase(0, fit);
                }
                // What is left of a cut word begins the next line, and following words may still
                // join it.
                line = word;
            }
            i = next + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct Layout {
    std::vector<std::string> lines;
    int lineHeight = 0;
    int width = 0;
    int height = 0;
};

Layout layOut(Font font, const std::string& text) {
    Layout l;
    l.lines = wrap(font, text, MaxTextWidth);
    // Measured once and used for every line, blank ones included; at least 1 so that lines advance
    // even if measuring gives nothing.
    l.lineHeight = std::max(1, raster::measureText(font, "Ag").height);
    int widest = 0;
    for (const std::string& line : l.lines) {
        widest = std::max(widest, raster::measureText(font, line.c_str()).width);
    }
    // The text decides the width only above the minimum; a short message still gets a box of 200
    // pixels.
    l.width = std::max(MinWindowWidth, widest + 2 * MessageBoxMargin);
    l.height = MessageBoxMargin + int(l.lines.size()) * l.lineHeight + ButtonGap +
               MessageBoxButtonHeight + MessageBoxMargin;
    return l;
}

// Repaints everything from the background up, since the image still holds the previous drawing,
// perhaps with the button in its other state.
void drawBox(raster::Image& image, Font font, const Layout& layout, bool pressed) {
    raster::RasterDevice device(&image);
    Brush face = createSolidBrush(Face);
    device.fillRect({0, 0, image.width, image.height}, face);
    device.selectFont(font);
    device.setBackgroundMode(BackgroundMode::Transparent);
    device.setTextColor(Ink);
    int y = MessageBoxMargin;
    for (const std::string& line : layout.lines) {
        device.drawText(
            line.c_str(),
            {MessageBoxMargin, y, image.width - MessageBoxMargin, y + layout.lineHeight},
            TextLeft | TextSingleLine | TextNoPrefix);
        y += layout.lineHeight;
    }
    const DeviceRect button = messageBoxButton(image.width, image.height);
    Brush edge = createSolidBrush(Edge);
    Brush fill = createSolidBrush(pressed ? Pressed : Face);
    device.fillRect(button, edge);
    // Filling one pixel further in leaves the edge colour showing as a one-pixel frame.
    device.fillRect({button.left + 1, button.top + 1, button.right - 1, button.bottom - 1}, fill);
    device.drawText("OK", button, TextCenter | TextVerticalCenter | TextSingleLine);
    deleteBrush(fill);
    deleteBrush(edge);
    deleteBrush(face);
}

// The right and bottom edges are outside: a rectangle from 10 to 20 contains 19 but not 20.
bool inside(const DeviceRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void putImage(::Display* c, ::Window window, raster::Image& image) {
    Screen* screen = DefaultScreenOfDisplay(c);
    const int depth = DefaultDepthOfScreen(screen);
    // Passing 0 for the bytes per line lets Xlib work out the row size, so the pixel buffer can
    // only be allocated afterwards.
    XImage* x = XCreateImage(c, DefaultVisualOfScreen(screen), unsigned(depth), ZPixmap, 0, nullptr,
                             unsigned(image.width), unsigned(image.height), 32, 0);
    if (!x) {
        return;
    }
    x->data = static_cast<char*>(std::calloc(std::size_t(x->bytes_per_line), image.height));
    if (x->data) {
        // XPutPixel follows the visual, whatever its depth; the box is small and drawn rarely.
        const Visual* v = DefaultVisualOfScreen(screen);
        // Scales an 8-bit channel to the width of its mask and moves it into place. For mask
        // 0xF800 the shift is 11 and there are 5 bits, so 0xFF becomes 0xFF >> 3 = 31, and 31 <<
        // 11 = 0xF800. A 10-bit channel is shifted up by 2 instead. The zero mask returns early
        // because the search for its lowest bit would never end.
        auto place = [](std::uint32_t value, unsigned long mask) {
            if (mask == 0) {
                return 0ul;
            }
            int shift = 0;
            while (!(mask >> shift & 1)) {
                ++shift;
            }
            int bits = 0;
            while (mask >> (shift + bits) & 1) {
                ++bits;
            }
            const unsigned long v8 = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
            return v8 << shift;
        };
        for (int y = 0; y < image.height; ++y) {
            for (int xx = 0; xx < image.width; ++xx) {
                const std::uint32_t p = image.at(xx, y);
                XPutPixel(x, xx, y,
                          place(p >> 16 & 0xFF, v->red_mask) | place(p >> 8 & 0xFF, v->green_mask) |
                              place(p & 0xFF, v->blue_mask));
            }
        }
        XPutImage(c, window, DefaultGC(c, DefaultScreen(c)), x, 0, 0, 0, 0, unsigned(image.width),
                  unsigned(image.height));
    }
    // Frees the pixel buffer along with the image, so it must come from the malloc family and must
    // not be freed here as well.
    XDestroyImage(x);
}

// Sets the title twice: the UTF-8 property for window managers that know it, and the older WM_NAME
// for the rest.
void setTitle(::Display* c, ::Window window, const char* caption) {
    const Atom utf8 = XInternAtom(c, "UTF8_STRING", False);
    const Atom netName = XInternAtom(c, "_NET_WM_NAME", False);
    XChangeProperty(c, window, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption), int(std::strlen(caption)));
    XStoreName(c, window, caption);
}
} // namespace

// Returns false only when no display can be opened, so that nothing was shown. True says nothing
// about how the box ended: OK, Escape, closing the window and a broken connection all give it.
bool runMessageBox(const char* text, const char* caption, ::Window owner) {
    ::Display* c = XOpenDisplay(nullptr);
    if (!c) {
        return false;
    }
    adoptConnection(c);
    {
        ErrorTrap trap(c);
        const std::string body = text ? text : "";
        const char* title = caption ? caption : "";

        FontDescription description;
        description.height = -13;
        description.face = "Arial";
        description.family = FontFamily::Swiss;
        Font font = createFont(description);
        const Layout layout = layOut(font, body);
        raster::Image image(layout.width, layout.height, 0);

        Screen* screen = DefaultScreenOfDisplay(c);
        const int x = std::max(0, (WidthOfScreen(screen) - layout.width) / 2);
        // A third of the spare height goes above the box: a 120-pixel box on a 1080-pixel screen
        // sits at (1080 - 120) / 3 = 320. A box larger than the screen starts at 0.
        const int y = std::max(0, (HeightOfScreen(screen) - layout.height) / 3);
        XSetWindowAttributes attributes{};
        // With no background the server does not clear the window before an Expose, which avoids a
        // flash; redraw covers every pixel anyway.
        attributes.background_pixmap = None;
        attributes.event_mask =
            ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        const ::Window window = XCreateWindow(
            c, RootWindowOfScreen(screen), x, y, unsigned(layout.width), unsigned(layout.height), 0,
            CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);

        setTitle(c, window, title);
        XClassHint classHint{const_cast<char*>("gravelmor"), const_cast<char*>("Gravelmor")};
        XSetClassHint(c, window, &classHint);
        // A fixed-size dialog where we put it.
        XSizeHints* size = XAllocSizeHints();
        size->flags = PPosition | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        // Equal minimum and maximum sizes tell the window manager that the box cannot be resized.
        // The image and the button's rectangle are computed once and rely on that.
        size->min_width = size->max_width = layout.width;
        size->min_height = size->max_height = layout.height;
        XSetWMNormalHints(c, window, size);
        XFree(size);
        const Atom dialog = XInternAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        // Xlib reads format 32 data as an array of long, whatever its size, so the address of an
        // Atom can be passed directly.
        XChangeProperty(c, window, XInternAtom(c, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
        if (owner != 0) {
            // The owner may belong to another connection, since window ids are valid across the
            // whole server.
            XSetTransientForHint(c, window, owner);
            const Atom modal = XInternAtom(c, "_NET_WM_STATE_MODAL", False);
            XChangeProperty(c, window, XInternAtom(c, "_NET_WM_STATE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&modal), 1);
        }
        Atom deleteWindow = XInternAtom(c, "WM_DELETE_WINDOW", False);
        // Asks for the close button to arrive as a ClientMessage; without this a window manager
        // would usually cut the connection instead.
        XSetWMProtocols(c, window, &deleteWindow, 1);
        XMapRaised(c, window);
        XFlush(c);

        bool done = false;
        bool gone = false;
        bool armed = false;
        const DeviceRect button = messageBoxButton(layout.width, layout.height);
        // Reads armed at the time of the call, so it must be updated before redrawing.
        auto redraw = [&] {
            drawBox(image, font, layout, armed);
            putImage(c, window, image);
        };
        // Modal: this loop owns the thread until the box is dismissed. It waits in poll rather
        // than in XNextEvent so that a server that goes away ends it too.
        while (!done && !isBroken(c)) {
            // Empties Xlib's own queue before waiting, because events already read from the socket
            // would not wake poll. XPending also flushes the requests made so far.
            while (!done && !isBroken(c) && XPending(c) > 0) {
                XEvent e;
                XNextEvent(c, &e);
                switch (e.type) {
                case MapNotify:
                    // Keys come to the box, as they do to a system message box.
                    XSetInputFocus(c, window, RevertToPointerRoot, CurrentTime);
                    break;
                case Expose:
                    // A count above zero means more exposed areas follow; one full redraw at the
                    // last covers them all.
                    if (e.xexpose.count == 0) {
                        redraw();
                    }
                    break;
                case KeyPress: {
                    // Index 0 gives the unshifted key, so Shift with Return still dismisses the
                    // box.
                    const KeySym key = XLookupKeysym(&e.xkey, 0);
                    done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape;
                    break;
                }
                case ButtonPress:
                    if (e.xbutton.button == Button1 && inside(button, e.xbutton.x, e.xbutton.y)) {
                        armed = true;
                        redraw();
                    }
                    break;
                case ButtonRelease:
                    if (e.xbutton.button == Button1 && armed) {
                        // Releasing outside the button cancels the press: it is drawn raised again
                        // and the box stays. A release without a press on the button first is
                        // ignored.
                        done = inside(button, e.xbutton.x, e.xbutton.y);
                        armed = false;
                        redraw();
                    }
                    break;
                case ClientMessage:
                    done = e.xclient.format == 32 && Atom(e.xclient.data.l[0]) == deleteWindow;
                    break;
                case DestroyNotify:
                    // Destroyed by someone else (the session ending): nothing left to dismiss.
                    done = gone = e.xdestroywindow.window == window;
                    break;
                default:
                    break;
                }
            }
            if (!done && !isBroken(c)) {
                pollfd fd{ConnectionNumber(c), POLLIN, 0};
                // The timeout has isBroken looked at again at least every 100 milliseconds, even
                // when nothing arrives.
                poll(&fd, 1, 100);
            }
        }
        // A window that is already gone must not be destroyed again, and a broken connection can
        // carry no request.
        if (!gone && !isBroken(c)) {
            XDestroyWindow(c, window);
        }
        // The font has to outlive the loop, as each redraw uses it.
        deleteFont(font);
        XCloseDisplay(c);
    }
    releaseConnection(c);
    return true;
}

} // namespace gravelmor::platform::x11
