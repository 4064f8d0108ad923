// GravelmorKyx.dll under Wine in the hands of a quick user: every click is injected and over
// before the host's message loop hands its press to the panel's window, as a tap or a fast
// click is when the host is busy. Each must count once, whatever its length.
#include "PanelPlaces.h"
#include "WindowsHand.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace {

using namespace gravelmor::testing::panel;
using namespace gravelmor::testing::windows;

// The host stands off the screen's origin, so screen and panel coordinates differ: a click sent
// without this offset would miss its control.
constexpr int HostX = 230;
constexpr int HostY = 160;

// The panel opens at its own size, one device pixel to each panel pixel, so spots need an offset
// but no scaling.
class PanelClicks : public PanelInHostWindow<> {
protected:
    void SetUp() override {
        load(GRAVELMOR_MODULE_PATH);
        openAt(HostX, HostY, Width, Height);
        // Taken before any click: the About test tells the open box from the closed one by
        // comparing against this colour.
        rest_ = pixel(AboutPixel);
    }

    // Clicks go to the screen, so a spot (10, 20) is hit at (240, 180); pixel() reads the same
    // spot without the offset.
    void click(Spot s, int milliseconds) { clickAt(HostX + s.x, HostY + s.y, milliseconds); }
    COLORREF pixel(Spot s) const { return pixelAt(s.x, s.y); }

    COLORREF rest_ = 0;
};

TEST_F(PanelClicks, EveryClickOnTheSpeakerSwitchTogglesIt) {
    float expected = instance_->getParameter(Speaker);
    for (const int length : PressLengths) {
        SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
        click(SpeakerSwitch, length);
        // Stepped from its own last value and not read back from the instance, so a lost click
        // can't become the next round's starting point.
        expected = expected == 0.0f ? 1.0f : 0.0f;
        EXPECT_TRUE(turnUntil([&] { return instance_->getParameter(Speaker) == expected; }))
            << "the click was lost";
    }
}

TEST_F(PanelClicks, EveryClickOpensTheAboutBoxAndTheNextClosesIt) {
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        click(AboutArea, length);
        EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) != rest_; }))
            << "the click opened nothing";
        click(AboutArea, length);
        // This wait also leaves the box closed for the next length, whose first check needs a
        // colour other than rest_.
        EXPECT_TRUE(turnUntil([&] { return pixel(AboutPixel) == rest_; }))
            << "the click did not close it";
    }
}

TEST_F(PanelClicks, EveryClickOpensAValueField) {
    for (const int length : PressLengths) {
        SCOPED_TRACE("a press of " + std::to_string(length) + " ms");
        click(DriveField, length);
        EXPECT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) != nullptr; }))
            << "the click opened no field";
        // Escape ends the field without a change.
        tap(VK_ESCAPE);
        // The old field must be gone before the next round, or its child window would pass for the
        // one the next click should open.
        EXPECT_TRUE(turnUntil([&] { return GetWindow(panel_, GW_CHILD) == nullptr; }));
    }
}

TEST_F(PanelClicks, EveryClickOpensTheStyleMenuAndAnotherChoosesFromIt) {
    int entry = 1;
    for (const int length : PressLengths) {
        SCOPED_TRACE("presses of " + std::to_string(length) + " ms");
        std::atomic<bool> appeared{false};
        std::thread chooser = chooseFromMenu(
            appeared,
            [entry](RECT r) {
                // The middle of the entry, in halves of an entry's height: with six entries in a
                // menu 120 high, entry 1 gives 3 * 120 / 12 = 30, midway between 20 and 40.
                return POINT{(r.left + r.right) / 2,
                             r.top + (2 * entry + 1) * (r.bottom - r.top) / (2 * StyleCount)};
            },
            length);
        click(StyleMenu, length);
        const bool chosen = turnUntil(
            [&] { return instance_->getParameter(Style) == float(entry) / float(StyleCount - 1); });
        // Joined before appeared is read and before it goes out of scope, as the thread holds a
        // reference to it.
        chooser.join();
        EXPECT_TRUE(appeared) << "the click opened no menu";
        EXPECT_TRUE(chosen);
        // A new entry each round, so the value awaited is never the one already set: with six
        // entries 1, 3 and 5 give 0.2, 0.6 and 1, which is room for three lengths.
        entry += 2;
    }
}

} // namespace
