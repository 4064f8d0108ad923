// The frame inside a host's top-level window that a reparenting window manager (twm) manages, on
// a virtual X server of the test process's own: growing the frame grows the host's window and
// leaves the manager's frame around it to the manager.
// The toolkit's headers before Xlib's: X.h's macros (LineSolid, None, ...) would break them.
// clang-format off
#include "gui/Frame.h"
#include "X11Fixture.h"
#include "XvfbServer.h"
#include "platform/x11/X11Backend.h"
// clang-format on

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace gravelmor::testing {
namespace {

// Whether some client holds the root's substructure redirection, as only a window manager does.
bool managerRunning() {
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return false;
    }
    static bool refused = false;
    refused = false;
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent* e) {
        refused = refused || e->error_code == BadAccess;
        return 0;
    });
    XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return refused;
}

// The server, and twm on it, for the whole test process.
class WindowManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.start(error)) << error;
        // Only the server's built-in font is sure to be there; windows go where they ask.
        config_ = std::filesystem::temp_directory_path() /
                  ("gravelmor-twmrc-" + std::to_string(getpid()));
        {
            std::ofstream rc(config_);
            for (const char* font :
                 {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"}) {
                rc << font << " \"fixed\"\n";
            }
            rc << "UsePPosition \"on\"\nRandomPlacement\n";
        }
        const std::string config = config_.string();
        const pid_t parent = getpid();
        manager_ = fork();
        ASSERT_GE(manager_, 0);
        if (manager_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("twm", "twm", "-f", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!managerRunning() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(managerRunning()) << "twm did not start (is the twm package installed?)";
    }
    void TearDown() override {
        if (manager_ > 0) {
            // twm hears a signal only when its next event arrives: on an idle server it may
            // never end by itself.
            kill(manager_, SIGTERM);
            int status = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitpid(manager_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > end) {
                    kill(manager_, SIGKILL);
                    waitpid(manager_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        server_.stop();
        std::error_code ignored;
        std::filesystem::remove(config_, ignored);
    }

private:
    XvfbServer server_;
    std::filesystem::path config_;
    pid_t manager_ = -1;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowManagerEnvironment);

class UnderAWindowManager : public X11Test {
protected:
    // A host's top-level where it asks to be: twm places a window without a position of the
    // user's by hand.
    ::Window hostWindow(int x, int y, int width, int height) {
        const ::Window w = XCreateSimpleWindow(host_, DefaultRootWindow(host_), x, y,
                                               unsigned(width), unsigned(height), 0, 0, 0x808080);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(host_, w, &hints);
        XMapWindow(host_, w);
        XSync(host_, False);
        return w;
    }
    ::Window parentOf(::Window w) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(host_, w, &root, &parent, &children, &count)) {
            return 0;
        }
        if (children) {
            XFree(children);
        }
        return parent;
    }
    // Reparented into the manager's frame and marked as its client.
    bool managed(::Window w) {
        const Atom wmState = XInternAtom(host_, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(host_, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                           &after, &data);
        if (data) {
            XFree(data);
        }
        return type != None && parentOf(w) != DefaultRootWindow(host_);
    }
    // The manager's frame: the ancestor just below the root.
    ::Window decorationOf(::Window w) {
        ::Window frame = w;
        for (::Window p = parentOf(w); p != 0 && p != DefaultRootWindow(host_); p = parentOf(p)) {
            frame = p;
        }
        return frame;
    }
    std::array<int, 2> sizeOf(::Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(host_, w, &a);
        return {a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }
    // Returns once the manager has handled everything asked of it before: it handles its
    // requests in order, so a window mapped now is managed after them.
    bool managerCaughtUp() {
        const ::Window marker = hostWindow(500, 400, 20, 20);
        const bool caughtUp = waitUntil([&] { return managed(marker); }, 10000);
        XDestroyWindow(host_, marker);
        XSync(host_, False);
        return caughtUp;
    }
};

TEST_F(UnderAWindowManager, SetSizeResizesTheHostsTopLevelAndLeavesTheManagersFrameToIt) {
    constexpr int Width = 311;
    constexpr int Height = 214;
    const ::Window top = hostWindow(40, 30, Width, Height);
    ASSERT_TRUE(waitUntil([&] { return managed(top); }, 10000)) << "twm did not manage the window";
    const ::Window decoration = decorationOf(top);
    ASSERT_NE(decoration, top);
    const std::array<int, 2> framed = sizeOf(decoration);
    const int marginX = framed[0] - Width;
    const int marginY = framed[1] - Height;

    auto* frame = new gui::Frame({0, 0, Width, Height}, top, nullptr);
    ASSERT_NE(frame->getWindow(), nullptr);
    const ::Window panel = ::Window(frame->getWindow()->handle());
    // The walk ends at the host's top-level: the manager's frame is none of the host's windows.
    EXPECT_EQ(frame->getDisplay()->parentOf(top), 0u);

    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{400, 300}, Case{Width, Height}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_TRUE(frame->setSize(c.width, c.height));
        // Everything the frame asked of the server is done; then the manager has handled it.
        XSync(static_cast<platform::x11::X11Display*>(frame->getDisplay())->connection(), False);
        ASSERT_TRUE(managerCaughtUp());
        EXPECT_EQ(sizeOf(panel), (std::array<int, 2>{c.width, c.height}));
        EXPECT_EQ(sizeOf(top), (std::array<int, 2>{c.width, c.height}));
        EXPECT_EQ(sizeOf(decoration), (std::array<int, 2>{c.width + marginX, c.height + marginY}))
            << "the manager's frame keeps its margins around the host's window";
    }
    frame->forget();
}

} // namespace
} // namespace gravelmor::testing
