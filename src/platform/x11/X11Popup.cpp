#include "platform/raster/Raster.h"
#include "platform/x11/X11Backend.h"
#include "platform/x11/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <thread>

// The popup menu: override-redirect windows of our own on the module's connection, one per open
// level, with the pointer and keyboard grabbed on the root window while it is shown. It runs a
// modal loop of its own that also serves the paints of the display's windows, so that the
// editor keeps showing what it draws; every other event stays queued for the host's next pump.
namespace gravelmor::platform::x11 {

namespace {

constexpr int SeparatorHeight = 9;
constexpr int ItemPadding = 8; // above and below the text together
// A submenu overlaps its parent by this much, as the system's menus do.
constexpr int SubmenuOverlap = 3;
// How long another client's grab may delay the menu before it gives up.
constexpr auto GrabPatience = std::chrono::milliseconds(1000);

// The system's menu font: 8 points at 96 dots per inch.
FontDescription menuFontDescription() {
    FontDescription d;
    d.height = -11;
    d.face = "Arial";
    d.family = FontFamily::Swiss;
    d.pitch = FontPitch::Variable;
    return d;
}

Font menuFont() {
    // Made on first use and deleted when the module is unloaded, as the raster text's faces are.
    struct Held {
        Font font = createFont(menuFontDescription());
        ~Held() { deleteFont(font); }
    };
    static const Held held;
    return held.font;
}

bool selectable(const MenuItem& item) {
    return item.kind != MenuItem::Kind::Separator && !item.greyed && !item.disabled;
}

bool opensSubmenu(const MenuItem& item) {
    return item.kind == MenuItem::Kind::Submenu && selectable(item) && !item.children.empty();
}

bool inside(const DeviceRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void fill(raster::RasterDevice& device, const DeviceRect& r, ColorRef color) {
    Brush brush = createSolidBrush(color);
    device.fillRect(r, brush);
    deleteBrush(brush);
}

void line(raster::RasterDevice& device, ColorRef color, std::initializer_list<DevicePoint> points) {
    Pen pen = createPen(PenStyle::Solid, 1, color);
    Pen old = device.selectPen(pen);
    device.polyline(points.begin(), int(points.size()));
    device.selectPen(old);
    deletePen(pen);
}

// A tick in the check column, centred on the item.
void drawCheck(raster::RasterDevice& device, const DeviceRect& item, ColorRef color) {
    const int cx = item.left + MenuCheckWidth / 2;
    const int cy = (item.top + item.bottom) / 2;
    for (int t = 0; t < 2; ++t) {
        line(device, color, {{cx - 4, cy - 1 + t}, {cx - 1, cy + 2 + t}, {cx + 5, cy - 4 + t}});
    }
}

// A small triangle pointing right, at the item's right end.
void drawArrow(raster::RasterDevice& device, const DeviceRect& item, ColorRef color) {
    const int x = item.right - MenuArrowWidth / 2 - 2;
    const int cy = (item.top + item.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        fill(device, {x + i, cy - 3 + i, x + i + 1, cy + 4 - i}, color);
    }
}

// The layout is in menu pixels; the image has scale device pixels for each.
void drawMenu(raster::Image& image, const std::vector<MenuItem>& items, const MenuLayout& layout,
              int hot, double scale) {
    raster::RasterDevice device(&image, scale);
    const int width = layout.width;
    const int height = layout.height;
    fill(device, {0, 0, width, height}, MenuFace);
    fill(device, {0, 0, width, 1}, MenuFrame);
    fill(device, {0, height - 1, width, height}, MenuFrame);
    fill(device, {0, 0, 1, height}, MenuFrame);
    fill(device, {width - 1, 0, width, height}, MenuFrame);
    device.selectFont(menuFont());
    device.setBackgroundMode(BackgroundMode::Transparent);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        const DeviceRect& r = layout.items[i];
        if (item.kind == MenuItem::Kind::Separator) {
            const int y = (r.top + r.bottom) / 2;
            fill(device, {r.left + 1, y - 1, r.right - 1, y}, makeColorRef(0xA0, 0xA0, 0xA0));
            fill(device, {r.left + 1, y, r.right - 1, y + 1}, makeColorRef(0xFF, 0xFF, 0xFF));
            continue;
        }
        const bool lit = int(i) == hot;
        if (lit) {
            fill(device, r, MenuHighlight);
        }
        const ColorRef ink = item.greyed ? MenuGreyText : lit ? MenuHighlightText : MenuText;
        if (item.checked) {
            drawCheck(device, r, ink);
        }
        if (item.kind == MenuItem::Kind::Submenu) {
            drawArrow(device, r, ink);
        }
        device.setTextColor(ink);
        // Prefix characters as the system's menus treat them: "&&" shows one, a single one none.
        device.drawText(item.text.c_str(),
                        {r.left + MenuCheckWidth, r.top, r.right - MenuArrowWidth, r.bottom},
                        TextLeft | TextVerticalCenter | TextSingleLine);
    }
}

} // namespace

MenuLayout layOutMenu(const std::vector<MenuItem>& items) {
    MenuLayout layout;
    layout.items.resize(items.size());
    const int itemHeight = raster::measureText(menuFont(), "Ag").height + ItemPadding;
    // Columns first: each as wide as its widest item, the items stacked from the top.
    struct Column {
        std::size_t first = 0;
        std::size_t end = 0;
        int width = 0;
    };
    std::vector<Column> columns;
    int y = MenuBorder;
    int tallest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (columns.empty() || (item.columnBreak && i > columns.back().first)) {
            if (!columns.empty()) {
                columns.back().end = i;
            }
            columns.push_back({i, items.size(), 0});
            y = MenuBorder;
        }
        const int height = item.kind == MenuItem::Kind::Separator ? SeparatorHeight : itemHeight;
        const int textWidth = item.kind == MenuItem::Kind::Separator
                                  ? 0
                                  : raster::measureText(menuFont(), item.text.c_str()).width;
        Column& column = columns.back();
        column.width = std::max(column.width, MenuCheckWidth + textWidth + MenuArrowWidth);
        layout.items[i] = {0, y, 0, y + height};
        y += height;
        tallest = std::max(tallest, y);
    }
    int x = MenuBorder;
    for (const Column& column : columns) {
        for (std::size_t i = column.first; i < column.end; ++i) {
            layout.items[i].left = x;
            layout.items[i].right = x + column.width;
        }
        x += column.width;
    }
    layout.width = x + MenuBorder;
    layout.height = std::max(tallest, MenuBorder) + MenuBorder;
    return layout;
}

DevicePoint placeMenu(DevicePoint anchor, int width, int height, int screenWidth,
                      int screenHeight) {
    DevicePoint p = anchor;
    if (p.x + width > screenWidth) {
        p.x = anchor.x - width >= 0 ? anchor.x - width : screenWidth - width;
    }
    if (p.y + height > screenHeight) {
        p.y = anchor.y - height >= 0 ? anchor.y - height : screenHeight - height;
    }
    p.x = std::max(0, std::min(p.x, screenWidth - width));
    p.y = std::max(0, std::min(p.y, screenHeight - height));
    return p;
}

namespace {

// One shown level of the menu: the top menu or an open submenu.
struct Level {
    const std::vector<MenuItem>* items = nullptr;
    // In menu pixels, scale device pixels each; the origin is on the screen.
    MenuLayout layout;
    DevicePoint origin;
    ::Window window = 0;
    raster::Image image;
    int hot = -1;
    // The item whose submenu is the next level, or -1.
    int open = -1;
};

class MenuSession {
public:
    MenuSession(::Display* c, const PixelFormat& format, Screen* screen, double scale)
        : c_(c), format_(format), screen_(screen), root_(RootWindowOfScreen(screen)),
          scale_(scale > 0.0 ? scale : 1.0) {}

    ~MenuSession() {
        while (!levels_.empty()) {
            closeLevel();
        }
    }

    bool openLevel(const std::vector<MenuItem>& items, DevicePoint anchor, int alternateX) {
        Level level;
        level.items = &items;
        level.layout = layOutMenu(items);
        const int sw = WidthOfScreen(screen_);
        const int sh = HeightOfScreen(screen_);
        const int width = device(level.layout.width);
        const int height = device(level.layout.height);
        level.origin = placeMenu(anchor, width, height, sw, sh);
        // A submenu that does not fit to the right of its parent opens to its left.
        if (alternateX >= 0 && anchor.x + width > sw) {
            level.origin.x = std::max(0, alternateX - width);
        }
        level.image = raster::Image(width, height, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.save_under = True;
        a.background_pixmap = None;
        a.border_pixel = 0;
        a.colormap = DefaultColormapOfScreen(screen_);
        a.event_mask = ExposureMask;
        level.window =
            XCreateWindow(c_, root_, level.origin.x, level.origin.y, unsigned(width),
                          unsigned(height), 0, format_.depth, InputOutput, format_.visual,
                          CWOverrideRedirect | CWSaveUnder | CWBackPixmap | CWBorderPixel |
                              CWColormap | CWEventMask,
                          &a);
        if (level.window == 0) {
            return false;
        }
        XClassHint hint{const_cast<char*>("gravelmor-menu"), const_cast<char*>(MenuWindowClass)};
        XSetClassHint(c_, level.window, &hint);
        // Compositors give popup menus their own treatment (no fading, no shadow of a window).
        const Atom type = XInternAtom(c_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XChangeProperty(c_, level.window, XInternAtom(c_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        if (!gc_) {
            gc_ = XCreateGC(c_, level.window, 0, nullptr);
        }
        XMapRaised(c_, level.window);
        levels_.push_back(std::move(level));
        draw(levels_.size() - 1);
        return true;
    }

    void closeLevel() {
        Level& level = levels_.back();
        if (!isBroken(c_)) {
            XDestroyWindow(c_, level.window);
        }
        levels_.pop_back();
        if (!levels_.empty()) {
            levels_.back().open = -1;
        }
        if (levels_.empty() && gc_) {
            XFreeGC(c_, gc_); // frees our side even when the connection has broken
            gc_ = nullptr;
        }
    }

    void draw(std::size_t index) {
        Level& level = levels_[index];
        drawMenu(level.image, *level.items, level.layout, level.hot, scale_);
        putImage(c_, level.window, gc_, format_, level.image,
                 {0, 0, level.image.width, level.image.height});
    }

    bool ownsWindow(::Window w) const {
        for (const Level& level : levels_) {
            if (level.window == w) {
                return true;
            }
        }
        return false;
    }

    void exposed(::Window w) {
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            if (levels_[i].window == w) {
                draw(i);
            }
        }
    }

    // The deepest level under the root point and its item there (-1 between items).
    bool hit(int x, int y, std::size_t& levelIndex, int& item) const {
        for (std::size_t i = levels_.size(); i-- > 0;) {
            const Level& level = levels_[i];
            const int lx = int(std::floor((x - level.origin.x) / scale_));
            const int ly = int(std::floor((y - level.origin.y) / scale_));
            if (inside({0, 0, level.layout.width, level.layout.height}, lx, ly)) {
                levelIndex = i;
                item = -1;
                for (std::size_t k = 0; k < level.layout.items.size(); ++k) {
                    if (inside(level.layout.items[k], lx, ly)) {
                        item = int(k);
                    }
                }
                return true;
            }
        }
        return false;
    }

    void setHot(std::size_t levelIndex, int item) {
        Level& level = levels_[levelIndex];
        if (level.hot != item) {
            level.hot = item;
            draw(levelIndex);
        }
    }

    // Points at an item: it lights up, deeper levels of other items close, and a submenu opens.
    void point(std::size_t levelIndex, int item) {
        while (levels_.size() > levelIndex + 1 && levels_[levelIndex].open != item) {
            closeLevel();
        }
        const MenuItem* target =
            item >= 0 ? &(*levels_[levelIndex].items)[std::size_t(item)] : nullptr;
        const bool lit = target && (selectable(*target) || opensSubmenu(*target));
        setHot(levelIndex, lit ? item : -1);
        if (lit && opensSubmenu(*target) && levels_[levelIndex].open != item) {
            openSubmenu(levelIndex, item);
        }
    }

    bool openSubmenu(std::size_t levelIndex, int item) {
        const Level& parent = levels_[levelIndex];
        const DeviceRect& r = parent.layout.items[std::size_t(item)];
        const DevicePoint anchor{parent.origin.x + device(r.right + MenuBorder - SubmenuOverlap),
                                 parent.origin.y + device(r.top - MenuBorder)};
        const int alternate = parent.origin.x + device(r.left - MenuBorder + SubmenuOverlap);
        const std::vector<MenuItem>& children = (*parent.items)[std::size_t(item)].children;
        levels_[levelIndex].open = item;
        if (!openLevel(children, anchor, alternate)) {
            levels_[levelIndex].open = -1;
            return false;
        }
        return true;
    }

    // Up and Down: the next item that can be chosen or opens a submenu, round the end.
    void step(int direction) {
        Level& level = levels_.back();
        const int count = int(level.items->size());
        int i = level.hot;
        for (int n = 0; n < count; ++n) {
            i = i < 0 ? (direction > 0 ? 0 : count - 1) : (i + direction + count) % count;
            const MenuItem& item = (*level.items)[std::size_t(i)];
            if (selectable(item) || opensSubmenu(item)) {
                setHot(levels_.size() - 1, i);
                return;
            }
        }
    }

    std::vector<Level>& levels() { return levels_; }
    const MenuItem* hotItem() const {
        const Level& level = levels_.back();
        return level.hot >= 0 ? &(*level.items)[std::size_t(level.hot)] : nullptr;
    }

private:
    int device(int menuPixels) const { return raster::deviceCoordinate(menuPixels, scale_); }

    ::Display* c_;
    PixelFormat format_;
    Screen* screen_;
    ::Window root_;
    double scale_;
    GC gc_ = nullptr;
    std::vector<Level> levels_;
};

// Grabs can be held by another client for a moment (a window manager finishing a gesture);
// asks again until it lets go or patience ends.
bool grab(::Display* c, ::Window root) {
    const auto end = std::chrono::steady_clock::now() + GrabPatience;
    bool pointer = false;
    bool keyboard = false;
    while (true) {
        if (!pointer) {
            pointer = XGrabPointer(
                          c, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                          GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        }
        if (!keyboard) {
            keyboard = XGrabKeyboard(c, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                       GrabSuccess;
        }
        if ((pointer && keyboard) || std::chrono::steady_clock::now() > end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!pointer) {
        if (keyboard) {
            XUngrabKeyboard(c, CurrentTime);
        }
        return false;
    }
    // Without the keyboard the menu still works with the pointer.
    return true;
}

} // namespace

std::optional<int> X11Display::popupMenu(const std::vector<MenuItem>& items, DevicePoint screen,
                                         MenuButton tracking, double scale) {
    if (items.empty() || !usable()) {
        return std::nullopt;
    }
    const auto self = weak_from_this().lock();
    ::Display* c = connection_;
    ErrorTrap trap(c);
    Screen* screenOfMenu = DefaultScreenOfDisplay(c);
    const ::Window root = RootWindowOfScreen(screenOfMenu);
    const PixelFormat format = pixelFormat(c, screenOfMenu);

    std::optional<int> choice;
    {
        // Grabbed first, on the root window, which is always viewable: every pointer event
        // then comes in root coordinates, and none is lost between showing and grabbing.
        if (!grab(c, root)) {
            std::fprintf(stderr, "gravelmor: another program holds the pointer; no menu\n");
            XSync(c, False); // the keyboard's grab, if it was had, is let go at once
            return std::nullopt;
        }
        MenuSession session(c, format, screenOfMenu, scale);
        if (!session.openLevel(items, screen, -1)) {
            XUngrabKeyboard(c, CurrentTime);
            XUngrabPointer(c, CurrentTime);
            XSync(c, False);
            return std::nullopt;
        }
        // Where the pointer was when the menu opened: a release there (the end of the click that
        // opened the menu) chooses nothing, a release after moving or pressing does.
        ::Window ignoredRoot = 0, ignoredChild = 0;
        int startX = 0, startY = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(c, root, &ignoredRoot, &ignoredChild, &startX, &startY, &wx, &wy, &mask);
        bool armed = false;
        bool moved = false;
        bool done = false;
        // Items are chosen with the tracked button; a menu tracking the right one takes the
        // left one too, as the system's menus do.
        auto tracked = [tracking](unsigned button) {
            return button == Button1 || (tracking == MenuButton::Right && button == Button3);
        };

        struct Filter {
            X11Display* display;
            MenuSession* session;
            ::Window root;
        } filter{this, &session, root};
        // Ours while the menu is up: the grabbed input, the menu's windows, and what the
        // display's windows need to keep painting. Nothing else is taken from the queue.
        auto wanted = [](::Display*, XEvent* e, XPointer data) -> Bool {
            const auto* f = reinterpret_cast<const Filter*>(data);
            const ::Window w = e->xany.window;
            switch (e->type) {
            case ButtonPress:
            case ButtonRelease:
            case MotionNotify:
            case KeyPress:
                return w == f->root;
            case Expose:
                return f->session->ownsWindow(w) || f->display->find(w) != nullptr;
            case ConfigureNotify:
            case DestroyNotify:
                return f->display->find(w) != nullptr;
            case MappingNotify:
                return True;
            default:
                return False;
            }
        };

        while (!done && usable()) {
            XEvent e;
            while (!done && usable() &&
                   XCheckIfEvent(c, &e, wanted, reinterpret_cast<XPointer>(&filter))) {
                std::size_t level = 0;
                int item = -1;
                switch (e.type) {
                case Expose:
                    if (session.ownsWindow(e.xexpose.window)) {
                        if (e.xexpose.count == 0) {
                            session.exposed(e.xexpose.window);
                        }
                    } else {
                        handle(e);
                    }
                    break;
                case ConfigureNotify:
                case DestroyNotify:
                case MappingNotify:
                    handle(e);
                    break;
                case MotionNotify:
                    moved = moved || e.xmotion.x_root != startX || e.xmotion.y_root != startY;
                    if (session.hit(e.xmotion.x_root, e.xmotion.y_root, level, item)) {
                        session.point(level, item);
                    } else if (session.levels().back().open < 0) {
                        session.setHot(session.levels().size() - 1, -1);
                    }
                    break;
                case ButtonPress:
                    if (e.xbutton.button > Button3) {
                        break; // the wheel
                    }
                    if (!session.hit(e.xbutton.x_root, e.xbutton.y_root, level, item)) {
                        done = true; // a click outside, with any button: nothing chosen
                        break;
                    }
                    if (!tracked(e.xbutton.button)) {
                        break;
                    }
                    armed = true;
                    session.point(level, item);
                    break;
                case ButtonRelease: {
                    if (!tracked(e.xbutton.button)) {
                        break;
                    }
                    const bool counts =
                        armed || moved || e.xbutton.x_root != startX || e.xbutton.y_root != startY;
                    armed = false;
                    if (counts && session.hit(e.xbutton.x_root, e.xbutton.y_root, level, item) &&
                        item >= 0) {
                        const MenuItem& chosen =
                            (*session.levels()[level].items)[std::size_t(item)];
                        if (chosen.kind == MenuItem::Kind::Normal && selectable(chosen)) {
                            choice = chosen.number;
                            done = true;
                        }
                    }
                    break;
                }
                case KeyPress: {
                    const KeySym key = XLookupKeysym(&e.xkey, 0);
                    std::vector<Level>& levels = session.levels();
                    const MenuItem* hot = session.hotItem();
                    switch (key) {
                    case XK_Escape:
                        done = true;
                        break;
                    case XK_Up:
                    case XK_KP_Up:
                        session.step(-1);
                        break;
                    case XK_Down:
                    case XK_KP_Down:
                        session.step(1);
                        break;
                    case XK_Left:
                    case XK_KP_Left:
                        if (levels.size() > 1) {
                            session.closeLevel();
                        }
                        break;
                    case XK_Right:
                    case XK_KP_Right:
                    case XK_Return:
                    case XK_KP_Enter:
                        if (hot && opensSubmenu(*hot)) {
                            if (session.openSubmenu(levels.size() - 1, levels.back().hot)) {
                                session.step(1);
                            }
                        } else if (hot && key != XK_Right && key != XK_KP_Right &&
                                   hot->kind == MenuItem::Kind::Normal && selectable(*hot)) {
                            choice = hot->number;
                            done = true;
                        }
                        break;
                    default:
                        break;
                    }
                    break;
                }
                default:
                    break;
                }
            }
            if (!done && usable()) {
                paintAllPending();
                XFlush(c);
                pollfd fd{ConnectionNumber(c), POLLIN, 0};
                poll(&fd, 1, 50);
            }
        }
        if (usable()) {
            XUngrabKeyboard(c, CurrentTime);
            XUngrabPointer(c, CurrentTime);
        }
    }
    if (usable()) {
        // The grab is gone and the windows with it before the caller goes on.
        XSync(c, False);
    }
    return choice;
}

} // namespace gravelmor::platform::x11
