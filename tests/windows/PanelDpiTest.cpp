// GravelmorKyx.dll under Wine on a screen of 192 dots per inch (the prefix's LogPixels), in a
// host that is aware of the resolution, as every Wine process is: the panel opens at scale 2,
// whether the host tells that scale or tells none, and a user's drag, clicks and typing at the
// scaled places reach the same controls as at 96.
#include "PanelPlaces.h"
#include "WindowsHand.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <windows.h>

namespace {

using namespace gravelmor::testing::panel;
using namespace gravelmor::testing::windows;
namespace windows = gravelmor::testing::windows;

constexpr int HostX = 40;
constexpr int HostY = 30;
constexpr double Scale = 2.0;

int device(int panel) {
    return int(std::lround(panel * Scale));
}
// The middle of the panel pixel on the screen.
int screenX(int x) {
    return HostX + int((x + 0.5) * Scale);
}
int screenY(int y) {
    return HostY + int((y + 0.5) * Scale);
}

// The scale the host tells before it reads the rectangle, if any.
class PanelAt192Dpi : public PanelInHostWindow<testing::TestWithParam<std::optional<double>>> {
protected:
    void SetUp() override {
        load(GRAVELMOR_MODULE_PATH);
        instance_->setKnobMode(2);
        if (GetParam()) {
            ASSERT_TRUE(instance_->setEditorScale(*GetParam()));
        }
        const std::optional<gravelmor::host::Rect16> rect = instance_->editorRect();
        ASSERT_TRUE(rect);
        width_ = rect->right - rect->left;
        height_ = rect->bottom - rect->top;
        openAt(HostX, HostY, width_, height_);
    }

    void click(Spot s) { clickAt(screenX(s.x), screenY(s.y)); }
    COLORREF pixel(Spot s) const { return pixelAt(device(s.x), device(s.y)); }

    int width_ = 0;
    int height_ = 0;
};

TEST_P(PanelAt192Dpi, TheRectangleAndTheWindowAreThePanelAtTwice) {
    EXPECT_EQ(width_, 622);
    EXPECT_EQ(height_, 428);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(panel_, &r));
    EXPECT_EQ(r.right - r.left, device(Width));
    EXPECT_EQ(r.bottom - r.top, device(Height));
}

TEST_P(PanelAt192Dpi, ADragUpOnDriveRaisesDrive) {
    const float before = instance_->getParameter(Drive);
    // The hand is a thread of its own: the knob follows the pointer from inside the press.
    std::thread hand([] {
        SetCursorPos(screenX(DriveKnob.x), screenY(DriveKnob.y));
        button(true);
        for (int step = 1; step <= 6; ++step) {
            Sleep(40);
            SetCursorPos(screenX(DriveKnob.x), screenY(DriveKnob.y - 5 * step));
        }
        Sleep(40);
        button(false);
    });
    const bool ended =
        turnUntil([&] { return !recorder_->callsOf(gravelmor::host::HostOpEndEdit).empty(); });
    hand.join();
    EXPECT_TRUE(ended);
    EXPECT_GT(instance_->getParameter(Drive), before + 0.05f);
    for (const auto& call : recorder_->callsOf(gravelmor::host::HostOpParameterChanged)) {
        EXPECT_EQ(call.index, Drive);
    }
}

TEST_P(PanelAt192Dpi, AClickOnTheSpeakerSwitchTogglesIt) {
    const float before = instance_->getParameter(Speaker);
    click(SpeakerSwitch);
    EXPECT_TRUE(turnUntil([&] { return instance_->getParameter(Speaker) != before; }));
}

TEST_P(PanelAt192Dpi, TheStyleMenuChoosesTheItemUnderThePointer) {
    std::atomic<bool> appeared{false};
    // The fourth of the six entries, which share the menu's height.
    std::thread chooser = chooseFromMenu(appeared, [](RECT r) {
        return POINT{(r.left + r.right) / 2, r.top + 7 * (r.bottom - r.top) / (2 * StyleCount)};
    });
    click(StyleMenu);
    const bool chosen =
        turnUntil([&] { return instance_->getParameter(Style) == 3.0f / float(StyleCount - 1); });
    chooser.join();
    EXPECT_TRUE(appeared) << "the click opened no menu";
    EXPECT_TRUE(chosen);
}

TEST_P(PanelAt192Dpi, AValueTypedIntoTheDriveFieldSetsDrive) {
    click(DriveField);
    ASSERT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) != nullptr; }));
    HWND field = GetWindow(panel_, GW_CHILD);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(field, &r));
    POINT origin{0, 0};
    ClientToScreen(panel_, &origin);
    // The Drive field (163, 145, 203, 156) and its outline, at the scale.
    EXPECT_EQ(r.left - origin.x, device(163));
    EXPECT_EQ(r.right - r.left, device(204) - device(163));
    tap('7');
    tap('5');
    tap(VK_RETURN);
    EXPECT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) == nullptr; }));
    EXPECT_TRUE(turnUntil([&] {
        return std::fabs(instance_->getParameter(Drive) - 0.75f) < 1e-4f;
    })) << instance_->getParameter(Drive);
}

TEST_P(PanelAt192Dpi, TheAboutBoxOpensOnAClickAndTheNextClosesIt) {
    const COLORREF rest = pixel(AboutPixel);
    click(AboutArea);
    EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) != rest; }));
    hostTurn();
    click(AboutArea);
    EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) == rest; }));
}

INSTANTIATE_TEST_SUITE_P(Hosts, PanelAt192Dpi,
                         testing::Values(std::optional<double>(), std::optional<double>(2.0)),
                         [](const auto& param) {
                             return std::string(param.param ? "toldTwice" : "toldNothing");
                         });

} // namespace
