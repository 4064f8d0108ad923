// Debian's jalv.gtk3 as a musician runs it, on a virtual X server and a JACK dummy server of the
// test's own: it loads the plug-in with its UI, the editor shows inside jalv's window, and a
// synthesized drag on the editor reaches the plug-in's control port. jalv prints only its output
// controls' changes, so the new value is heard instead, in what the plug-in plays.
// clang-format off
// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format on
#include "JackHarness.h"
#include "Lv2Host.h"
#include "Processes.h"
#include "UiHost.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace lv2test {
namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 20s;
const std::string JackClient = "gravelmor-jalv";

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

// jalv.gtk3 with a bundle's plug-in and UI, and the window of the editor inside its window.
class JalvRun {
public:
    // With `menu`, jalv shows its menu bar above the UI, as it does unless told otherwise, and
    // GTK draws text through fontconfig in the same process as the editor.
    JalvRun(const std::string& bundle, const std::string& uri, int width, int height,
            const std::string& firstControl, bool menu = false)
        : path_(bundle) {
        std::string error;
        if (!xvfb_.start(error)) {
            throw std::runtime_error(error);
        }
        jack_ = std::make_unique<viewtest::JackServer>();
        ::setenv("JACK_DEFAULT_SERVER", jack_->name().c_str(), 1);
        ::setenv("LV2_PATH", path_.setting().substr(std::string("LV2_PATH=").size()).c_str(), 1);
        // No accessibility bus and no session bus are there to be found.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GTK_A11Y", "none", 1);
        for (const std::string& setting : loaderEnvironment()) {
            const auto eq = setting.find('=');
            ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
        // Line-buffered, so that what jalv prints arrives while it runs.
        std::vector<std::string> args{"-oL", JALV_GTK3_PATH, "--print-controls"};
        if (!menu) {
            args.push_back("--no-menu");
        }
        args.insert(args.end(), {"--jack-name", JackClient, uri});
        jalv_ = std::make_unique<viewtest::ChildProcess>(STDBUF_PATH, args);
        // jalv prints every control once it runs the plug-in.
        started_ = jalv_->waitForOutput(firstControl);
        // jalv names the UI it chose (on either stream, depending on its version).
        const std::string uiLine = "UI:           " + uri + ":ui";
        namedUi_ = jalv_->waitForOutput(uiLine, 1s) || jalv_->waitForError(uiLine, 1s);
        display_ = XOpenDisplay(nullptr);
        if (display_ != nullptr && started_) {
            waitFor([&] {
                editor_ = findLeafOfSize(display_, DefaultRootWindow(display_), width, height);
                return editor_ != 0;
            });
        }
    }
    ~JalvRun() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    bool started() const { return started_; }
    bool namedUi() const { return namedUi_; }
    Display* display() const { return display_; }
    Window editor() const { return editor_; }
    const viewtest::JackServer& jack() const { return *jack_; }
    // Closes jalv's window as a window manager's close button does (WM_DELETE_WINDOW to the
    // top-level window that holds the editor); jalv's exit status, or nothing if it stays.
    std::optional<int> closeWindow() {
        ::Window top = editor_;
        for (;;) {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, top, &root, &parent, &children, &count)) {
                return std::nullopt;
            }
            if (children) {
                XFree(children);
            }
            if (parent == root || parent == 0) {
                break;
            }
            top = parent;
        }
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = top;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, top, False, NoEventMask, &event);
        XSync(display_, False);
        return jalv_->waitForExit();
    }
    // What jalv said, and the windows on the screen.
    std::string said() const {
        return jalv_->output() + jalv_->error() + runProcess({"xwininfo", "-root", "-tree"}).output;
    }

private:
    gravelmor::testing::XvfbServer xvfb_;
    Lv2Path path_;
    std::unique_ptr<viewtest::JackServer> jack_;
    std::unique_ptr<viewtest::ChildProcess> jalv_;
    Display* display_ = nullptr;
    Window editor_ = 0;
    bool started_ = false;
    bool namedUi_ = false;
};

// What the plug-in played of a test signal through jalv's ports (named after the port
// symbols), recorded inside the same server cycles: channel 1, and the signal that went in.
struct Played {
    std::vector<float> in;
    std::vector<float> out;
};
Played play(const viewtest::JackServer& jack, std::size_t frames) {
    const auto signal = viewtest::testSignal(frames);
    viewtest::Probe probe(jack.name(), signal, frames);
    probe.connect(JackClient);
    probe.start();
    if (!probe.waitRecorded(frames)) {
        return {};
    }
    return {signal[0], probe.recording(0)};
}

// Output level against input level over the second half, in dB.
double gainDb(const Played& p) {
    double in = 0.0;
    double out = 0.0;
    for (std::size_t i = p.in.size() / 2; i < p.in.size() && i < p.out.size(); ++i) {
        in += double(p.in[i]) * p.in[i];
        out += double(p.out[i]) * p.out[i];
    }
    return 10.0 * std::log10((out + 1e-30) / (in + 1e-30));
}

TEST(Jalv, LoadsThePluginWithItsUiAndADragOnTheEditorChangesTheControl) {
    // The module with the small editor: a bar for its gain, a plain gain in its audio.
    constexpr unsigned long BarColor = 0x3080E0;
    constexpr unsigned long BackgroundColor = 0x202020;
    JalvRun run(EDITOR_LV2_BUNDLE, "urn:kyx:Tessaloom:KxUi", 200, 100, "gain = 0.500000");
    ASSERT_TRUE(run.started()) << run.said();
    EXPECT_TRUE(run.namedUi()) << run.said();
    ASSERT_NE(run.editor(), 0u) << run.said();
    Display* d = run.display();
    const Window editor = run.editor();
    // The editor's own drawing, seen on the screen: its bar at the gain's 0.5.
    EXPECT_TRUE(waitFor([&] {
        return pixelAt(d, editor, 20, 50) == BarColor &&
               pixelAt(d, editor, 150, 50) == BackgroundColor;
    }));

    // Press at column 60, drag to 160 (0.8), release.
    pointerTo(d, editor, 60, 50);
    pressButton(d, 1, true);
    pointerTo(d, editor, 110, 50);
    pointerTo(d, editor, 160, 50);
    pressButton(d, 1, false);
    EXPECT_TRUE(waitFor([&] { return pixelAt(d, editor, 150, 50) == BarColor; }));

    // The plug-in plays its input times twice the new gain, sample for sample.
    constexpr std::size_t Frames = 8192;
    const Played played = play(run.jack(), Frames);
    ASSERT_EQ(played.out.size(), Frames);
    std::size_t matching = 0;
    for (std::size_t i = Frames / 2; i < Frames; ++i) {
        matching += played.out[i] == static_cast<float>(2.0 * double(0.8f) * played.in[i]);
    }
    EXPECT_EQ(matching, Frames / 2);
}

TEST(Jalv, ShowsTheEffectsPanelAndADragOnTheDriveKnobChangesWhatItPlays) {
    ASSERT_TRUE(std::filesystem::exists(bundlePath() + "/" + GRAVELMOR_LV2_UI_BINARY))
        << "the effect's bundle has no UI";
    const PanelArt art = panelBackground();
    JalvRun run(bundlePath(), pluginUri(), art.width, art.height, "drive = ");
    ASSERT_TRUE(run.started()) << run.said();
    EXPECT_TRUE(run.namedUi()) << run.said();
    ASSERT_NE(run.editor(), 0u) << run.said();
    Display* d = run.display();
    const Window panel = run.editor();
    // The screenshot shows the panel: its background where no control draws.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& p : PanelBackgroundPoints) {
            if (pixelAt(d, panel, p[0], p[1]) != art.at(p[0], p[1])) {
                return false;
            }
        }
        return true;
    })) << std::hex
        << pixelAt(d, panel, 3, 3) << " for " << art.at(3, 3);

    constexpr std::size_t Frames = 16384;
    const double before = gainDb(play(run.jack(), Frames));

    // The drive knob (169, 162, 32 x 32), linear as the UI asks for: pressed at its middle and
    // dragged down a pixel at a time until the knob shows the change (the knob reads the
    // button's state when jalv idles its UI, which may be late on a loaded machine), then 100
    // pixels further, which takes Drive from 50 % to its least, and released.
    const auto knob = [&] {
        std::vector<unsigned long> pixels;
        for (int y = 162; y < 194; y += 2) {
            for (int x = 169; x < 201; x += 2) {
                pixels.push_back(pixelAt(d, panel, x, y));
            }
        }
        return pixels;
    };
    const std::vector<unsigned long> knobBefore = knob();
    pointerTo(d, panel, 169 + 16, 162 + 16);
    pressButton(d, 1, true);
    int step = 0;
    int changedAt = -1;
    EXPECT_TRUE(waitFor([&] {
        pointerTo(d, panel, 169 + 16, 162 + 16 + ++step);
        if (changedAt < 0 && knob() != knobBefore) {
            changedAt = step;
        }
        return changedAt >= 0 && step >= changedAt + 100;
    }));
    pressButton(d, 1, false);

    // Heard once the value has gone from the UI through jalv to the plug-in.
    double after = before;
    EXPECT_TRUE(waitFor([&] {
        after = gainDb(play(run.jack(), Frames));
        return std::fabs(after - before) > 1.0;
    })) << "before "
        << before << " dB, after " << after << " dB\n"
        << run.said();
}

TEST(Jalv, ClosedWithThePanelShowingItExitsWithStatusZero) {
    // A module in jalv's process must leave jalv's libraries (fontconfig, which GTK uses too)
    // as it found them: jalv unloads the UI and the plug-in and then ends normally.
    const PanelArt art = panelBackground();
    JalvRun run(bundlePath(), pluginUri(), art.width, art.height, "drive = ", true);
    ASSERT_TRUE(run.started()) << run.said();
    ASSERT_NE(run.editor(), 0u) << run.said();
    // The panel has drawn, text included (its value fields and the style menu).
    Display* d = run.display();
    EXPECT_TRUE(waitFor([&] {
        const auto& p = PanelBackgroundPoints[0];
        return pixelAt(d, run.editor(), p[0], p[1]) == art.at(p[0], p[1]);
    }));
    const std::string said = run.said();
    EXPECT_EQ(run.closeWindow(), std::optional<int>(0)) << said << run.said();
}

} // namespace
} // namespace lv2test
