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
#include "Processes.h"
#include "UiHost.h"
#include "XvfbServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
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

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb_.start(error)) << error;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        int event = 0;
        int error_ = 0;
        int major = 0;
        int minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error_, &major, &minor));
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

    unsigned long pixel(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return ~0ul;
        }
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFFul;
        XDestroyImage(image);
        return p;
    }

    // The point of a window in root coordinates, where the synthesized pointer goes.
    std::pair<int, int> onScreen(Window window, int x, int y) {
        int rx = 0;
        int ry = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry,
                              &child);
        return {rx, ry};
    }
    void pointerTo(Window window, int x, int y) {
        const auto [rx, ry] = onScreen(window, x, y);
        XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
        XSync(display_, False);
    }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

    UiSettings editorSettings() const { return {EditorUri}; }

    gravelmor::testing::XvfbServer xvfb_;
    Display* display_ = nullptr;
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
    ASSERT_TRUE(idleUntil(ui, [&] { return ui.writes().back().value == 0.8f; }))
        << "last write " << ui.writes().back().value;
    EXPECT_FLOAT_EQ(ui.writes().front().value, 0.3f);
    for (const PortWrite& w : ui.writes()) {
        EXPECT_EQ(w.port, GainPort);
        EXPECT_EQ(w.size, sizeof(float));
        EXPECT_EQ(w.format, 0u);
    }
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

TEST(UiBundle, TheUiIsDescribedAndValidates) {
    const std::string b = std::string(EDITOR_LV2_BUNDLE) + "/";
    const std::string ttl = readFile(b + EDITOR_LV2_TTL);
    EXPECT_NE(ttl.find("ui:ui <" + EditorUri + ":ui>"), std::string::npos) << ttl;
    EXPECT_NE(ttl.find("a ui:X11UI"), std::string::npos) << ttl;
    EXPECT_NE(ttl.find("lv2:requiredFeature ui:parent"), std::string::npos) << ttl;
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
