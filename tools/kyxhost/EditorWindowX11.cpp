// The editor's top-level window on X11, on the tool's own connection. The module draws into a
// child window of it over a connection of its own, so the two only meet in the server.

#include "kyxhost/Arguments.h"
#include "kyxhost/EditorHost.h"
#include "kyxhost/EditorWindow.h"
#include "kyxhost/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kyxhost {
namespace {

// The module's window may vanish under us (it closes its editor whenever it likes); such
// errors are ours to ignore, not a reason to end the process as Xlib's default handler does.
int ignoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

class X11EditorWindow : public EditorWindow {
public:
    // On the connection given, or (null) on one of the window's own; below a bar of barHeight
    // pixels for the host's own drawing when it is above 0.
    X11EditorWindow(::Display* shared, const std::string& title, int width, int height,
                    int barHeight = 0)
        : width_(std::max(1, width)), height_(std::max(1, height)), bar_(std::max(0, barHeight)) {
        ownsDisplay_ = shared == nullptr;
        display_ = shared != nullptr ? shared : openDisplay();
        XSetErrorHandler(&ignoreErrors);
        const int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                      unsigned(width_), unsigned(height_ + bar_), 0,
                                      BlackPixel(display_, screen), BlackPixel(display_, screen));
        // The children's configure events tell us the editor's size; keys pressed anywhere in
        // the window that no child takes come here, for the host's shortcuts.
        XSelectInput(display_, window_,
                     StructureNotifyMask | SubstructureNotifyMask | KeyPressMask);
        // Below a bar, the editor's parent is a window of its own that the editor fills.
        editorParent_ = window_;
        if (bar_ > 0) {
            editorParent_ =
                XCreateSimpleWindow(display_, window_, 0, bar_, unsigned(width_), unsigned(height_),
                                    0, BlackPixel(display_, screen), BlackPixel(display_, screen));
            XSelectInput(display_, editorParent_, StructureNotifyMask | SubstructureNotifyMask);
            XMapWindow(display_, editorParent_);
        }
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindow_, 1);
        XClassHint hint{const_cast<char*>("kyx-view"), const_cast<char*>("kyx-view")};
        XSetClassHint(display_, window_, &hint);
        fixSize();
        setTitle(title);
        XMapWindow(display_, window_);
        waitForMap();
    }

    ~X11EditorWindow() override {
        XDestroyWindow(display_, window_);
        if (ownsDisplay_) {
            XCloseDisplay(display_);
        } else {
            XSync(display_, False);
        }
    }

    static ::Display* openDisplay() {
        ::Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            const char* name = XDisplayName(nullptr);
            throw WindowError(std::string("cannot open the X display '") + (name ? name : "") +
                              "' (is DISPLAY set?)");
        }
        return display;
    }

    void* nativeParent() const override {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(editorParent_));
    }
    void* barParent() const override {
        return bar_ > 0 ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(window_)) : nullptr;
    }
    int barHeight() const override { return bar_; }
    std::vector<Key> takeKeys() override { return std::move(keys_); }

    void setTitle(const std::string& title) override {
        if (title == title_) {
            return;
        }
        title_ = title;
        XStoreName(display_, window_, title.c_str());
        // The window managers of today read the UTF-8 name.
        const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        XChangeProperty(display_, window_, name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XFlush(display_);
    }

    void pump() override {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
        XFlush(display_);
    }

    void wait(int milliseconds) override {
        if (XPending(display_) > 0) {
            return;
        }
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, std::max(0, milliseconds));
    }

    int eventDescriptor() const override { return ConnectionNumber(display_); }

    void sync() override { XSync(display_, False); }

    bool closeRequested() const override { return closed_; }
    int width() const override { return width_; }
    int height() const override { return height_; }

    unsigned childWindows() override {
        return unsigned(childWindowsOf(display_, editorParent_).size());
    }

    Pixels capture() override {
        Pixels p;
        const int height = height_ + bar_;
        XImage* image = XGetImage(display_, window_, 0, 0, unsigned(width_), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw WindowError("cannot read the window's pixels back");
        }
        p.width = width_;
        p.height = height;
        p.rgb.resize(std::size_t(width_) * std::size_t(height) * 3);
        const Channel r(image->red_mask), g(image->green_mask), b(image->blue_mask);
        std::uint8_t* out = p.rgb.data();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width_; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                *out++ = r.of(pixel);
                *out++ = g.of(pixel);
                *out++ = b.of(pixel);
            }
        }
        XDestroyImage(image);
        return p;
    }

private:
    // One colour channel of a TrueColor pixel, scaled to 8 bits.
    struct Channel {
        explicit Channel(unsigned long mask) : mask_(mask) {
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift_;
            }
            max_ = mask;
        }
        std::uint8_t of(unsigned long pixel) const {
            return max_ == 0 ? 0 : std::uint8_t(((pixel & mask_) >> shift_) * 255 / max_);
        }
        unsigned long mask_;
        unsigned long max_ = 0;
        int shift_ = 0;
    };

    void handle(const XEvent& event) {
        switch (event.type) {
        case ClientMessage:
            if (event.xclient.window == window_ && event.xclient.message_type == protocols_ &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
                closed_ = true;
            }
            break;
        case KeyPress: {
            char text[8];
            KeySym symbol = 0;
            XKeyEvent key = event.xkey;
            XLookupString(&key, text, sizeof text, &symbol, nullptr);
            keys_.push_back({static_cast<unsigned long>(symbol), (key.state & ControlMask) != 0});
            break;
        }
        case ConfigureNotify:
            if (event.xconfigure.window == window_) {
                // Resized from outside (an editor that resizes the windows around it): the
                // fixed size the window manager is told moves with it.
                const int height = event.xconfigure.height - bar_;
                if (event.xconfigure.width != width_ || height != height_) {
                    width_ = event.xconfigure.width;
                    height_ = height;
                    fixSize();
                }
            } else if (bar_ > 0 && event.xconfigure.window == editorParent_) {
                // The editor resized the window that wraps it tightly: the top-level follows.
                follow(event.xconfigure.width, event.xconfigure.height);
            } else if (event.xconfigure.event == editorParent_ &&
                       event.xconfigure.window != editorParent_) {
                // The editor's window changed size: the top-level follows it.
                follow(event.xconfigure.x + event.xconfigure.width,
                       event.xconfigure.y + event.xconfigure.height);
            }
            break;
        case CreateNotify:
            if (event.xcreatewindow.parent == editorParent_) {
                follow(event.xcreatewindow.x + event.xcreatewindow.width,
                       event.xcreatewindow.y + event.xcreatewindow.height);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) {
                closed_ = true;
            }
            break;
        default:
            break;
        }
    }

    void follow(int width, int height) {
        if (width <= 0 || height <= 0 || (width == width_ && height == height_)) {
            return;
        }
        width_ = width;
        height_ = height;
        fixSize();
        XResizeWindow(display_, window_, unsigned(width), unsigned(height + bar_));
        if (bar_ > 0) {
            XResizeWindow(display_, editorParent_, unsigned(width), unsigned(height));
        }
    }

    // The editor has one size; the window manager should not offer another.
    void fixSize() {
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width_;
        hints->min_height = hints->max_height = height_ + bar_;
        XSetWMNormalHints(display_, window_, hints);
        XFree(hints);
    }

    void waitForMap() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XFlush(display_);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MapNotify && event.xmap.window == window_) {
                    return;
                }
                handle(event);
            }
            wait(100);
        }
        throw WindowError("the window was not shown within 10 s");
    }

    ::Display* display_ = nullptr;
    bool ownsDisplay_ = true;
    ::Window window_ = 0;
    ::Window editorParent_ = 0;
    Atom protocols_ = 0;
    Atom deleteWindow_ = 0;
    std::string title_;
    int width_;
    int height_;
    int bar_;
    std::vector<Key> keys_;
    bool closed_ = false;
};

std::string previousDisplay;
bool hadDisplay = false;

void stopServer(long& server) {
    if (server > 0) {
        ::kill(pid_t(server), SIGTERM);
        int status = 0;
        while (::waitpid(pid_t(server), &status, 0) < 0 && errno == EINTR) {
        }
        server = -1;
    }
}

} // namespace

// The snapshot's own X server: large enough for any editor, on a display number it picks
// itself (-displayfd), listening on no network port.
SnapshotDisplay::SnapshotDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw WindowError("cannot make a pipe for Xvfb");
    }
    const pid_t parent = ::getpid();
    const std::string fd = std::to_string(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw WindowError("cannot start Xvfb");
    }
    if (pid == 0) {
        // The server goes with us, however we end.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            _exit(1);
        }
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    server_ = pid;
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        number.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        stopServer(server_);
        throw WindowError("a snapshot is drawn on a virtual X server of its own, and Xvfb did not "
                          "start (Debian: apt-get install xvfb)");
    }
    number.erase(number.find('\n'));
    const char* old = std::getenv("DISPLAY");
    hadDisplay = old != nullptr;
    previousDisplay = old ? old : "";
    // The module opens its connection through DISPLAY as well.
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
}

SnapshotDisplay::~SnapshotDisplay() {
    if (server_ > 0) {
        stopServer(server_);
        if (hadDisplay) {
            ::setenv("DISPLAY", previousDisplay.c_str(), 1);
        } else {
            ::unsetenv("DISPLAY");
        }
    }
}

// One connection for all the windows a host opens, as a host application keeps one.
class X11WindowSystem : public WindowSystem {
public:
    X11WindowSystem() : display_(X11EditorWindow::openDisplay()) {}
    ~X11WindowSystem() override { XCloseDisplay(display_); }
    std::unique_ptr<EditorWindow> createWindow(const std::string& title, int width,
                                               int height) override {
        return std::make_unique<X11EditorWindow>(display_, title, width, height);
    }

private:
    ::Display* display_;
};

std::unique_ptr<WindowSystem> WindowSystem::open() {
    return std::make_unique<X11WindowSystem>();
}

// The desktop's dots per inch, as the X resources tell them to the toolkits (Xft.dpi), against
// the 96 of scale 1.
double desktopScale() {
    if (const std::optional<double> scale = environmentScale()) {
        return *scale;
    }
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1.0;
    }
    double scale = 1.0;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (database != nullptr &&
            XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
            value.addr != nullptr) {
            double dpi = 0.0;
            if (parseDecimal(std::string(value.addr, ::strnlen(value.addr, value.size)), dpi) &&
                dpi >= 96.0 && dpi <= 4 * 96.0) {
                scale = dpi / 96.0;
            }
        }
        if (database != nullptr) {
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return scale;
}

std::unique_ptr<EditorWindow> EditorWindow::create(const std::string& title, int width, int height,
                                                   int barHeight) {
    return std::make_unique<X11EditorWindow>(nullptr, title, width, height, barHeight);
}

} // namespace kyxhost
