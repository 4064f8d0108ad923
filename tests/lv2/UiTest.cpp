// The UI library in a host window on a virtual X server of the test's own: the module's editor
// opens as a child of the parent with its size and tells the host that size, follows the
// editor's own size changes, turns the editor's edits into control-port writes, moves the
// editor when the host reports a port change (without writing it back), and leaves nothing in
// the parent when it is cleaned up. Around a module with a small editor (a bar for its first
// parameter) and around the probe module, whose editor opens no window.
// clang-format off
// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
// clang-format on
#include "Lv2Host.h"
#include "Processes.h"
#include "UiHost.h"
#include "XvfbServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace lv2test {
namespace {

using namespace std::chrono_literals;

const std::string EditorUri = "urn:kyx:Tessaloom:KxUi";
constexpr std::uint32_t GainPort = 4; // after two audio inputs and two outputs
constexpr int EditorWidth = 200;
constexpr int EditorHeight = 100;
constexpr unsigned long BarColor = 0x3080E0;
constexpr unsigned long BackgroundColor = 0x202020;
// Generous: a loaded two-core machine must not turn a slow step into a failure.
constexpr auto Patience = 10s;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A virtual X server and a connection to it, with XTest.
class XTestServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb_.start(error)) << error;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        int event = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &errorBase, &major, &minor));
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // Idles the UI until the condition holds; false when it never did within the patience.
    bool idleUntil(UiInstance& ui, const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(ui.idle(), 0);
            XSync(display_, False);
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    unsigned long pixel(Window window, int x, int y) { return pixelAt(display_, window, x, y); }
    void pointerTo(Window window, int x, int y) { lv2test::pointerTo(display_, window, x, y); }
    void button(unsigned number, bool down) { pressButton(display_, number, down); }

    gravelmor::testing::XvfbServer xvfb_;
    Display* display_ = nullptr;
};

class UiTest : public XTestServer {
protected:
    UiSettings editorSettings() const { return {EditorUri}; }
    UiLibrary library_{EDITOR_LV2_BUNDLE, EDITOR_LV2_UI_BINARY};
};

TEST_F(UiTest, OpensTheEditorAsAChildOfTheParentWithItsSizeAndLeavesNothingAtCleanup) {
    // Repeated: each cycle must leave the parent as it found it.
    for (int cycle = 0; cycle < 3; ++cycle) {
        UiInstance ui(library_, display_, editorSettings());
        ASSERT_TRUE(ui.valid()) << "cycle " << cycle;
        const std::vector<Window> children = childrenOf(display_, ui.parent());
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(ui.widget(), children[0]);
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(display_, ui.widget(), &attributes), 0);
        EXPECT_EQ(attributes.width, EditorWidth);
        EXPECT_EQ(attributes.height, EditorHeight);
        EXPECT_EQ(attributes.map_state, IsViewable);
        ASSERT_EQ(ui.resizes().size(), 1u);
        EXPECT_EQ(ui.resizes()[0], std::make_pair(EditorWidth, EditorHeight));

        // The editor draws its bar (the gain's default, 0.5) at its first idles.
        EXPECT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 20, 50) == BarColor; }));
        EXPECT_EQ(pixel(ui.widget(), 150, 50), BackgroundColor);
        EXPECT_TRUE(ui.writes().empty()); // opening is no edit

        ui.close();
        EXPECT_TRUE(childrenOf(display_, ui.parent()).empty()) << "cycle " << cycle;
    }
}

TEST_F(UiTest, WhatTheUiNeedsFromTheHost) {
    const struct {
        const char* what;
        UiSettings settings;
        bool opens;
    } cases[] = {
        {"all features", {EditorUri, true, true}, true},
        {"no ui:resize: the editor opens, nobody is told its size", {EditorUri, true, false}, true},
        {"no ui:parent: nowhere to open", {EditorUri, false, true}, false},
        {"another plug-in's URI", {"urn:kyx:Tessaloom:Else", true, true}, false},
    };
    for (const auto& c : cases) {
        UiInstance ui(library_, display_, c.settings);
        EXPECT_EQ(ui.valid(), c.opens) << c.what;
        EXPECT_EQ(childrenOf(display_, ui.parent()).size(), c.opens ? 1u : 0u) << c.what;
        if (c.opens) {
            EXPECT_EQ(ui.resizes().size(), c.settings.withResize ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(UiTest, APortEventMovesTheEditorsControlAndIsNotWrittenBack) {
    UiInstance ui(library_, display_, editorSettings());
    ASSERT_TRUE(ui.valid());
    ASSERT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 20, 50) == BarColor; }));
    ASSERT_EQ(pixel(ui.widget(), 150, 50), BackgroundColor);

    // Events the UI must ignore: not a control port of ours, not a float, not the float format.
    ui.portEvent(0, 1.0f);   // audio input
    ui.portEvent(3, 1.0f);   // audio output
    ui.portEvent(6, 1.0f);   // beyond the last control
    ui.portEvent(~0u, 1.0f); // far beyond
    ui.portEvent(GainPort, 1.0f, 2);
    ui.portEvent(GainPort, 1.0f, sizeof(float), 7);
    ui.portEvent(GainPort, NAN);
    for (int i = 0; i < 5; ++i) {
        ui.idle();
    }
    XSync(display_, False);
    EXPECT_EQ(pixel(ui.widget(), 150, 50), BackgroundColor);
    EXPECT_EQ(pixel(ui.widget(), 20, 50), BarColor);

    // The host moves the gain to 0.9: the bar reaches column 180 at the editor's next idle.
    ui.portEvent(GainPort, 0.9f);
    EXPECT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 150, 50) == BarColor; }));
    EXPECT_EQ(pixel(ui.widget(), 190, 50), BackgroundColor);
    // Out of range values are held to the module's range.
    ui.portEvent(GainPort, 7.0f);
    EXPECT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 199, 50) == BarColor; }));
    ui.portEvent(GainPort, -1.0f);
    EXPECT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 0, 50) == BackgroundColor; }));
    EXPECT_TRUE(ui.writes().empty());
}

TEST_F(UiTest, ADragOnTheEditorWritesTheControlPort) {
    UiInstance ui(library_, display_, editorSettings());
    ASSERT_TRUE(ui.valid());
    ui.portEvent(GainPort, 0.25f);
    ASSERT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 40, 50) == BarColor; }));

    // Press at column 60 (0.3), drag to 160 (0.8), release.
    pointerTo(ui.widget(), 60, 50);
    button(1, true);
    ASSERT_TRUE(idleUntil(ui, [&] { return !ui.writes().empty(); }));
    pointerTo(ui.widget(), 110, 50);
    pointerTo(ui.widget(), 160, 50);
    button(1, false);
    ASSERT_TRUE(idleUntil(ui, [&] { return ui.events().back().kind == UiEvent::Release; }))
        << "last write " << ui.writes().back().value;
    EXPECT_FLOAT_EQ(ui.writes().front().value, 0.3f);
    EXPECT_EQ(ui.writes().back().value, 0.8f);
    for (const PortWrite& w : ui.writes()) {
        EXPECT_EQ(w.port, GainPort);
        EXPECT_EQ(w.size, sizeof(float));
        EXPECT_EQ(w.format, 0u);
    }
    // The gesture around the writes: touched first, released last, the writes between.
    const std::vector<UiEvent>& events = ui.events();
    ASSERT_EQ(events.size(), ui.writes().size() + 2);
    EXPECT_EQ(events.front(), (UiEvent{UiEvent::Touch, GainPort}));
    EXPECT_EQ(events.back(), (UiEvent{UiEvent::Release, GainPort}));
    // The editor shows what it set.
    EXPECT_TRUE(idleUntil(ui, [&] { return pixel(ui.widget(), 150, 50) == BarColor; }));

    // The host echoes the value back as a port event: nothing is written again.
    const std::size_t written = ui.writes().size();
    ui.portEvent(GainPort, 0.8f);
    for (int i = 0; i < 5; ++i) {
        ui.idle();
    }
    EXPECT_EQ(ui.writes().size(), written);
}

TEST_F(UiTest, WithoutUiTouchAGestureIsItsWritesAlone) {
    UiSettings settings = editorSettings();
    settings.withTouch = false;
    UiInstance ui(library_, display_, settings);
    ASSERT_TRUE(ui.valid());
    pointerTo(ui.widget(), 60, 50);
    button(1, true);
    ASSERT_TRUE(idleUntil(ui, [&] { return !ui.writes().empty(); }));
    pointerTo(ui.widget(), 160, 50);
    button(1, false);
    ASSERT_TRUE(idleUntil(ui, [&] { return ui.writes().back().value == 0.8f; }));
    for (const UiEvent& e : ui.events()) {
        EXPECT_EQ(e.kind, UiEvent::Write);
    }
}

TEST_F(UiTest, TheEditorsOwnSizeChangeReachesTheHost) {
    UiInstance ui(library_, display_, editorSettings());
    ASSERT_TRUE(ui.valid());
    ASSERT_EQ(ui.resizes().size(), 1u);
    // A right click makes the fixture's editor grow by 40 x 20.
    pointerTo(ui.widget(), 10, 10);
    button(3, true);
    button(3, false);
    ASSERT_TRUE(idleUntil(ui, [&] { return ui.resizes().size() == 2; }));
    EXPECT_EQ(ui.resizes()[1], std::make_pair(EditorWidth + 40, EditorHeight + 20));
}

TEST_F(UiTest, AnEditorThatOpensNoWindowGivesNoUi) {
    // The probe's editor answers its open without making a window: there is no widget to give.
    UiLibrary probe(PROBE_LV2_BUNDLE, "ProbeFixture_ui.so");
    UiInstance ui(probe, display_, {"urn:kyx:Tessaloom:KxPr"});
    EXPECT_FALSE(ui.valid());
    EXPECT_TRUE(childrenOf(display_, ui.parent()).empty());
}

// The effect's own panel, in the bundle of the build.
class PanelUiTest : public XTestServer {
protected:
    static constexpr int PanelWidth = 311;
    static constexpr int PanelHeight = 214;
    static constexpr std::uint32_t DrivePort = 4 + 3;
    // The drive knob's rectangle on the panel.
    static constexpr int KnobLeft = 169;
    static constexpr int KnobTop = 162;
    static constexpr int KnobSize = 32;

    void SetUp() override {
        XTestServer::SetUp();
        ASSERT_TRUE(std::filesystem::exists(bundlePath() + "/" + GRAVELMOR_LV2_UI_BINARY))
            << "the effect's bundle has no UI";
        library_ = std::make_unique<UiLibrary>(bundlePath(), GRAVELMOR_LV2_UI_BINARY);
    }

    std::vector<unsigned long> knobPixels(Window panel) {
        std::vector<unsigned long> pixels;
        XImage* image =
            XGetImage(display_, panel, KnobLeft, KnobTop, KnobSize, KnobSize, AllPlanes, ZPixmap);
        if (image != nullptr) {
            for (int y = 0; y < KnobSize; ++y) {
                for (int x = 0; x < KnobSize; ++x) {
                    pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFFul);
                }
            }
            XDestroyImage(image);
        }
        return pixels;
    }
    bool showsBackground(Window panel, const PanelArt& art) {
        for (const auto& p : PanelBackgroundPoints) {
            if (pixel(panel, p[0], p[1]) != art.at(p[0], p[1])) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<UiLibrary> library_;
};

TEST_F(PanelUiTest, OpensWithItsBackgroundAndItsDriveKnobFollowsTheHostAndTheMouse) {
    const PanelArt art = panelBackground();
    ASSERT_EQ(art.width, PanelWidth);
    ASSERT_EQ(art.height, PanelHeight);
    UiInstance ui(*library_, display_, {pluginUri()});
    ASSERT_TRUE(ui.valid());
    ASSERT_EQ(childrenOf(display_, ui.parent()).size(), 1u);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display_, ui.widget(), &attributes), 0);
    EXPECT_EQ(attributes.width, PanelWidth);
    EXPECT_EQ(attributes.height, PanelHeight);
    ASSERT_FALSE(ui.resizes().empty());
    EXPECT_EQ(ui.resizes()[0], std::make_pair(PanelWidth, PanelHeight));
    EXPECT_TRUE(idleUntil(ui, [&] { return showsBackground(ui.widget(), art); }));

    // The host turns the drive up (in percent): the knob shows another frame after the
    // editor's idle.
    ui.portEvent(DrivePort, 0.0f);
    ASSERT_TRUE(idleUntil(ui, [&] { return showsBackground(ui.widget(), art); }));
    std::vector<unsigned long> atZero;
    // The picture settles once the editor has drawn the knob.
    idleUntil(ui, [&] {
        const auto now = knobPixels(ui.widget());
        const bool same = now == atZero;
        atZero = now;
        return same;
    });
    ui.portEvent(DrivePort, 100.0f);
    EXPECT_TRUE(idleUntil(ui, [&] { return knobPixels(ui.widget()) != atZero; }));
    EXPECT_TRUE(ui.writes().empty()) << "a port event was written back";

    // A drag on the knob from its lower left downwards, on a connection of its own while the
    // knob tracks the mouse inside the editor's idle. The UI's knobs are linear: the press does
    // not jump the knob to its angle (near the least drive), the drag down lowers it from the
    // host's 100 %. The pointer wiggles by a pixel until the knob follows (the press is seen at
    // an idle of the editor, late on a loaded machine), then goes 30 pixels down.
    const Window panel = ui.widget();
    std::atomic<bool> released{false};
    std::thread mouse([&] {
        Display* input = XOpenDisplay(nullptr);
        const int x = KnobLeft + 4;
        const int y = KnobTop + 28;
        lv2test::pointerTo(input, panel, x, y);
        pressButton(input, 1, true);
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        for (int wiggle = 1; ui.writeCount() == 0 && std::chrono::steady_clock::now() < deadline;
             ++wiggle) {
            lv2test::pointerTo(input, panel, x, y + wiggle % 2);
            std::this_thread::sleep_for(10ms);
        }
        for (int step = 1; step <= 6; ++step) {
            lv2test::pointerTo(input, panel, x, y + 5 * step);
            std::this_thread::sleep_for(20ms);
        }
        pressButton(input, 1, false);
        XCloseDisplay(input);
        released = true;
    });
    const bool done = idleUntil(ui, [&] { return released.load(); });
    mouse.join();
    ASSERT_TRUE(done);
    ASSERT_FALSE(ui.writes().empty());
    for (const PortWrite& w : ui.writes()) {
        EXPECT_EQ(w.port, DrivePort);
        EXPECT_EQ(w.size, sizeof(float));
        EXPECT_EQ(w.format, 0u);
        // Percent in the module's tenths, each the decimal it shows.
        EXPECT_GE(w.value, 0.0f);
        EXPECT_LE(w.value, 100.0f);
        EXPECT_EQ(w.value, static_cast<float>(std::round(double(w.value) * 10.0) / 10.0))
            << w.value;
    }
    EXPECT_LT(ui.writes().back().value, 90.0f); // away from the host's 100 %
    // The drag is one gesture on Drive's port: touched, the writes, released.
    const std::vector<UiEvent>& events = ui.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (UiEvent{UiEvent::Touch, DrivePort}));
    EXPECT_EQ(events.back(), (UiEvent{UiEvent::Release, DrivePort}));
    for (std::size_t k = 1; k + 1 < events.size(); ++k) {
        EXPECT_EQ(events[k].kind, UiEvent::Write) << "event " << k;
        EXPECT_EQ(events[k].port, DrivePort) << "event " << k;
    }
    EXPECT_GT(ui.writes().front().value, 95.0f) << "the press jumped the knob";

    ui.close();
    EXPECT_TRUE(childrenOf(display_, ui.parent()).empty());
}

TEST_F(PanelUiTest, AParentDestroyedFirstEndsTheUiAtItsNextIdle) {
    UiInstance ui(*library_, display_, {pluginUri()});
    ASSERT_TRUE(ui.valid());
    ASSERT_EQ(ui.idle(), 0);
    ui.destroyParent();
    // The host hears that the UI is gone, and may still clean it up.
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    int answer = 0;
    while (answer == 0 && std::chrono::steady_clock::now() < deadline) {
        answer = ui.idle();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(answer, 1);
    ui.close();
}

// A host on a high-density screen passes its scale among the options: the panel opens that
// much larger, tells the host the scaled size, and shows the larger art.
TEST_F(PanelUiTest, OpensAtTheScaleFactorTheHostPasses) {
    struct Case {
        float scale;
        int width, height;
    } cases[] = {{2.0f, 622, 428}, {1.5f, 467, 321}, {1.0f, PanelWidth, PanelHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        UiSettings settings{pluginUri()};
        settings.scaleFactor = c.scale;
        UiInstance ui(*library_, display_, settings);
        ASSERT_TRUE(ui.valid());
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(display_, ui.widget(), &attributes), 0);
        EXPECT_EQ(attributes.width, c.width);
        EXPECT_EQ(attributes.height, c.height);
        ASSERT_FALSE(ui.resizes().empty());
        EXPECT_EQ(ui.resizes()[0], std::make_pair(c.width, c.height));
        ui.close();
    }
}

TEST(UiBundle, TheUiIsDescribedAndValidates) {
    const std::string b = std::string(EDITOR_LV2_BUNDLE) + "/";
    const std::string ttl = readFile(b + EDITOR_LV2_TTL);
    EXPECT_NE(ttl.find("ui:ui <" + EditorUri + ":ui>"), std::string::npos) << ttl;
    EXPECT_NE(ttl.find("a ui:X11UI"), std::string::npos) << ttl;
    EXPECT_NE(ttl.find("lv2:requiredFeature ui:parent"), std::string::npos) << ttl;
    EXPECT_NE(ttl.find("opts:supportedOption ui:scaleFactor"), std::string::npos) << ttl;
    const ProcessRun run =
        runProcess({"lv2_validate", b + "manifest.ttl", b + EDITOR_LV2_TTL, b + "presets.ttl"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;

    // A host finds it through the plug-in's data.
    const Lv2Path path(EDITOR_LV2_BUNDLE);
    const ProcessRun info = runProcess({"lv2info", EditorUri}, {path.setting()});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("ui#X11UI"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find(EDITOR_LV2_UI_BINARY), std::string::npos) << info.output;
}

} // namespace
} // namespace lv2test
