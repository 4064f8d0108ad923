// The effect's panel on a high-density screen: a host that tells the scale opens the panel that
// much larger on a virtual X server of this process's own, and a user's drag, clicks and typing,
// synthesized through XTest at the scaled places, reach the same controls as at scale 1.
#include "PanelPlaces.h"
#include "XvfbEnvironment.h"
// clang-format off
#include <gtest/gtest.h>
// clang-format on
#include "XTestHand.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// gtest before Xlib: X.h's macros would break its templates.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

using namespace gravelmor::testing::panel;
using namespace gravelmor::testing::x11;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new gravelmor::testing::XvfbEnvironment);

constexpr int HostX = 40;
constexpr int HostY = 30;

class ScaledProbeHost : public ModuleInHostWindow<::testing::TestWithParam<double>> {
protected:
    void SetUp() override {
        load(GRAVELMOR_MODULE_PATH);
        instance_->setKnobMode(2);
        if (scale() != 1.0) {
            ASSERT_TRUE(instance_->setEditorScale(scale()));
        }
        const std::optional<gravelmor::host::Rect16> rect = instance_->editorRect();
        ASSERT_TRUE(rect);
        width_ = rect->right - rect->left;
        height_ = rect->bottom - rect->top;
        makeHostWindow(HostX, HostY, width_, height_);
        ASSERT_EQ(instance_->editorOpen(reinterpret_cast<void*>(parent_)), 1);
        const std::vector<::Window> inside = childrenOf(x_, parent_);
        ASSERT_EQ(inside.size(), 1u);
        panel_ = inside[0];
        for (int i = 0; i < 5; ++i) {
            idle();
        }
    }
    double scale() const { return GetParam(); }
    // The middle of the panel pixel on the screen.
    int screenX(int x) const { return HostX + int((x + 0.5) * scale()); }
    int screenY(int y) const { return HostY + int((y + 0.5) * scale()); }

    void idle() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        instance_->editorIdle();
    }

    // The user's hand, on the host's connection.
    Hand hand() const { return Hand(x_); }
    void click(Spot s) {
        hand().moveToScreen(screenX(s.x), screenY(s.y));
        hand().press();
    }
    std::uint32_t pixel(int x, int y) {
        XImage* image = XGetImage(x_, panel_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0;
        }
        const std::uint32_t p = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }
    int device(int panelPixels) const { return int(std::lround(panelPixels * scale())); }

    ::Window panel_ = 0;
    int width_ = 0;
    int height_ = 0;
};

TEST_P(ScaledProbeHost, TheRectangleAndTheWindowAreTheScaledPanel) {
    EXPECT_EQ(width_, device(311));
    EXPECT_EQ(height_, device(214));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x_, panel_, &a));
    EXPECT_EQ(a.width, device(311));
    EXPECT_EQ(a.height, device(214));
}

TEST_P(ScaledProbeHost, ADragUpOnDriveRaisesDrive) {
    const float before = instance_->getParameter(Drive);
    // The whole gesture before the host's next idle: the panel follows it as its events tell
    // it, 30 panel pixels up whatever the scale.
    hand().moveToScreen(screenX(DriveKnob.x), screenY(DriveKnob.y));
    hand().button(true);
    for (int step = 1; step <= 6; ++step) {
        hand().moveToScreen(screenX(DriveKnob.x), screenY(DriveKnob.y - 5 * step));
    }
    hand().button(false);
    EXPECT_TRUE(
        idleUntil([&] { return recorder_->callsOf(gravelmor::host::HostOpEndEdit).size() > 0; }));
    EXPECT_GT(instance_->getParameter(Drive), before + 0.05f);
    for (const auto& call : recorder_->callsOf(gravelmor::host::HostOpParameterChanged)) {
        EXPECT_EQ(call.index, Drive);
    }
}

TEST_P(ScaledProbeHost, AClickOnTheSpeakerSwitchTogglesIt) {
    const float before = instance_->getParameter(Speaker);
    click(SpeakerSwitch);
    EXPECT_TRUE(idleUntil([&] { return instance_->getParameter(Speaker) != before; }));
}

TEST_P(ScaledProbeHost, TheStyleMenuOpensAtTheScaleAndChoosesTheItemUnderThePointer) {
    std::atomic<bool> done{false};
    std::atomic<bool> appeared{false};
    int menuHeight = 0;
    // The fourth of the six entries, which share the menu's height.
    std::thread chooser = chooseFromMenu(done, appeared, [&menuHeight](const XWindowAttributes& m) {
        menuHeight = m.height;
        return std::pair(m.x + m.width / 2, m.y + 7 * m.height / (2 * StyleCount));
    });
    click(StyleMenu);
    EXPECT_TRUE(idleUntil([&] { return done.load(); }));
    chooser.join();
    // Six items of an 11-pixel font with their padding: at least 19 panel pixels each.
    EXPECT_GE(menuHeight, int(StyleCount * 19 * scale()));
    EXPECT_FLOAT_EQ(instance_->getParameter(Style), 3.0f / float(StyleCount - 1));
}

TEST_P(ScaledProbeHost, AValueTypedIntoTheDriveFieldSetsDrive) {
    click(DriveField);
    ASSERT_TRUE(idleUntil([&] { return childrenOf(x_, panel_).size() == 1; }));
    XWindowAttributes field{};
    ASSERT_TRUE(XGetWindowAttributes(x_, childrenOf(x_, panel_)[0], &field));
    // The Drive field (163, 145, 203, 156) and its outline, at the scale.
    EXPECT_EQ(field.x, device(163));
    EXPECT_EQ(field.width, device(204) - device(163));
    idle();
    hand().tap(XK_7);
    hand().tap(XK_5);
    hand().tap(XK_Return);
    EXPECT_TRUE(idleUntil([&] { return childrenOf(x_, panel_).empty(); }));
    EXPECT_TRUE(idleUntil([&] {
        return std::fabs(instance_->getParameter(Drive) - 0.75f) < 1e-4f;
    })) << instance_->getParameter(Drive);
}

TEST_P(ScaledProbeHost, TheAboutBoxOpensOnAClickAndTheNextClosesIt) {
    const std::uint32_t rest = pixel(device(40), device(40));
    click(AboutArea);
    EXPECT_TRUE(idleUntil([&] { return pixel(device(40), device(40)) != rest; }));
    idle();
    click(AboutArea);
    EXPECT_TRUE(idleUntil([&] { return pixel(device(40), device(40)) == rest; }));
}

// The host moves its window to a screen of another density and tells the new scale while the
// panel is open: the window takes the new size, the panel is drawn to its far corner, and the
// next click lands at the new places.
TEST_P(ScaledProbeHost, AScaleToldWhileOpenResizesThePanelAndTheNextClickLandsAtIt) {
    const double next = scale() == 2.0 ? 1.5 : 2.0;
    ASSERT_TRUE(instance_->setEditorScale(next));
    const auto at = [next](int panelPixels) { return int(std::lround(panelPixels * next)); };
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x_, panel_, &a));
    EXPECT_EQ(a.width, at(Width));
    EXPECT_EQ(a.height, at(Height));
    const std::optional<gravelmor::host::Rect16> rect = instance_->editorRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right - rect->left, at(Width));
    // The host's window grows with the rectangle it reads, as hosts resize theirs.
    XResizeWindow(x_, parent_, unsigned(at(Width)), unsigned(at(Height)));
    XSync(x_, False);
    // The plate's bottom right corner, which only the new size has, is drawn (a new surface
    // is black until then).
    EXPECT_TRUE(idleUntil([&] { return pixel(at(Width) - 2, at(Height) - 2) != 0; }));
    const float before = instance_->getParameter(Speaker);
    hand().moveToScreen(HostX + int((SpeakerSwitch.x + 0.5) * next),
                        HostY + int((SpeakerSwitch.y + 0.5) * next));
    hand().press();
    EXPECT_TRUE(idleUntil([&] { return instance_->getParameter(Speaker) != before; }));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledProbeHost, ::testing::Values(1.0, 2.0, 1.5),
                         [](const auto& param) {
                             return "x" + std::to_string(int(param.param * 100));
                         });

} // namespace
