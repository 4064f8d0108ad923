// Debian's jalv.gtk3 as a musician runs it, on a virtual X server and a JACK dummy server of the
// test's own: it loads the plug-in with its UI, the editor shows inside jalv's window, and a
// synthesized drag on the editor reaches the plug-in's control port (heard in its output).
// clang-format off
// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format on
#include "JackHarness.h"
#include "Processes.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace lv2test {
namespace {

using namespace std::chrono_literals;

const std::string EditorUri = "urn:kyx:Tessaloom:KxUi";
constexpr int EditorWidth = 200;
constexpr int EditorHeight = 100;
constexpr unsigned long BarColor = 0x3080E0;
constexpr unsigned long BackgroundColor = 0x202020;
constexpr auto Patience = 20s;

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The editor's window: a childless window of the editor's size somewhere below the root.
Window findEditor(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = findEditor(display, children[i]);
    }
    if (found == 0 && count == 0 && window != DefaultRootWindow(display)) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, window, &a) != 0 && a.width == EditorWidth &&
            a.height == EditorHeight && a.map_state == IsViewable) {
            found = window;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

unsigned long pixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return ~0ul;
    }
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return p;
}

void pointerTo(Display* display, Window window, int x, int y) {
    int rx = 0;
    int ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XSync(display, False);
}

TEST(Jalv, LoadsThePluginWithItsUiAndADragOnTheEditorChangesTheControl) {
    gravelmor::testing::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start(error)) << error;
    viewtest::JackServer jack;
    const Lv2Path path(EDITOR_LV2_BUNDLE);
    ::setenv("JACK_DEFAULT_SERVER", jack.name().c_str(), 1);
    ::setenv("LV2_PATH", path.setting().substr(std::string("LV2_PATH=").size()).c_str(), 1);
    // No accessibility bus and no session bus are there to be found.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    for (const std::string& setting : loaderEnvironment()) {
        const auto eq = setting.find('=');
        ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }

    // Line-buffered, so that what jalv prints arrives while it runs.
    viewtest::ChildProcess jalv(STDBUF_PATH,
                                {"-oL", JALV_GTK3_PATH, "--print-controls", "--no-menu",
                                 "--jack-name", "gravelmor-jalv", EditorUri});
    ASSERT_TRUE(jalv.waitForOutput("gain = 0.500000")) << jalv.output() << jalv.error();
    // jalv names the UI it chose (on either stream, depending on its version).
    const std::string uiLine = "UI:           " + EditorUri + ":ui";
    EXPECT_TRUE(jalv.waitForOutput(uiLine, 1s) || jalv.waitForError(uiLine, 1s))
        << jalv.output() << jalv.error();

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window editor = 0;
    ASSERT_TRUE(waitFor([&] { return (editor = findEditor(display, DefaultRootWindow(display))); }))
        << jalv.output() << jalv.error();
    // The editor's own drawing, seen on the screen: its bar at the gain's 0.5.
    EXPECT_TRUE(waitFor([&] {
        return pixel(display, editor, 20, 50) == BarColor &&
               pixel(display, editor, 150, 50) == BackgroundColor;
    })) << std::hex
        << pixel(display, editor, 20, 50) << " " << pixel(display, editor, 150, 50);

    // Press at column 60, drag to 160 (0.8), release.
    pointerTo(display, editor, 60, 50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pointerTo(display, editor, 110, 50);
    pointerTo(display, editor, 160, 50);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(waitFor([&] { return pixel(display, editor, 150, 50) == BarColor; }));
    XCloseDisplay(display);

    // jalv prints only its output controls' changes; the gain control's new value is heard
    // instead: the fixture plays its input times twice the gain. Played and recorded through
    // jalv's ports (named after the port symbols) inside the same server cycles.
    constexpr std::size_t Frames = 8192;
    const auto signal = viewtest::testSignal(Frames);
    viewtest::Probe probe(jack.name(), signal, Frames);
    probe.connect("gravelmor-jalv");
    probe.start();
    ASSERT_TRUE(probe.waitRecorded(Frames));
    const std::vector<float> out = probe.recording(0);
    // The last half, well after the value written from the UI reached the plug-in.
    std::size_t matching = 0;
    for (std::size_t i = Frames / 2; i < Frames; ++i) {
        matching += out[i] == static_cast<float>(2.0 * double(0.8f) * signal[0][i]) ? 1 : 0;
    }
    EXPECT_EQ(matching, Frames / 2)
        << "first " << out[Frames / 2] << " for " << signal[0][Frames / 2];
}

} // namespace
} // namespace lv2test
