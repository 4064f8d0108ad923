#include "ButtonCases.h"
#include "gui/DrawContext.h"
#include "gui/Frame.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::headless::InputStep;

// Each test holds the module's display and so controls its input.
class Input : public ::testing::Test {
protected:
    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
};

TEST_F(Input, ButtonsAndModifiersBecomeTheirBits) {
    DrawContext context(nullptr, nullptr, nullptr, display.get());
    for (const test::ButtonsCase& c : test::buttonsCases) {
        display->setInput({c.state, {}});
        EXPECT_EQ(context.getMouseButtons(), c.bits);
    }
}

TEST_F(Input, MouseLocationIsRelativeToTheWindowAndIgnoresTheOffset) {
    platform::headless::RasterWindow window(100, 50, 40, 30);
    display->setInput({{}, {130, 70}});
    DrawContext context(nullptr, nullptr, &window, display.get());
    context.setOffset({5, 6});
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.v, 20);

    // The origin is read once, when the context is made.
    window.moveTo(0, 0);
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(context.getWindowOrigin().h, 100);
    EXPECT_EQ(context.getWindowOrigin().v, 50);
}

TEST_F(Input, ContextWithoutWindowReportsScreenCoordinates) {
    display->setInput({{}, {-12, 345}});
    DrawContext context(nullptr, nullptr, nullptr, display.get());
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, -12);
    EXPECT_EQ(p.v, 345);
}

// A context made for a frame asks the frame's display; one with neither sees nothing pressed.
TEST_F(Input, ContextFindsTheFramesDisplay) {
    display->setInput({{.left = true, .control = true}, {7, 8}});
    Frame* frame = new Frame({0, 0, 10, 10}, 0, nullptr);
    {
        DrawContext context(frame, nullptr, nullptr);
        EXPECT_EQ(context.getDisplay(), display.get());
        EXPECT_EQ(context.getMouseButtons(), MouseLeft | ModControl);
        DrawContext bare(nullptr, nullptr, nullptr);
        EXPECT_EQ(bare.getMouseButtons(), 0);
        Point p{1, 1};
        bare.getMouseLocation(p);
        EXPECT_EQ(p.h, 0);
        EXPECT_EQ(p.v, 0);
    }
    frame->forget();
}

// A tracking loop reads the buttons once per pass: each read moves the script on, and the
// cursor follows the step that was read.
TEST_F(Input, ScriptedStepsFeedATrackingLoop) {
    platform::headless::RasterWindow window(10, 10, 50, 50);
    display->setInput({{.left = true}, {20, 20}});
    display->scriptInput(
        {{{.left = true}, {21, 22}}, {{.left = true, .shift = true}, {25, 30}}, {{}, {40, 40}}});
    DrawContext context(nullptr, nullptr, &window, display.get());
    std::vector<int> seenH;
    std::vector<int> seenButtons;
    while (true) {
        const int buttons = context.getMouseButtons();
        seenButtons.push_back(buttons);
        if (!(buttons & MouseLeft)) {
            break;
        }
        Point where;
        context.getMouseLocation(where);
        seenH.push_back(where.h);
    }
    EXPECT_EQ(seenButtons, (std::vector<int>{1, 9, 0}));
    EXPECT_EQ(seenH, (std::vector<int>{11, 15}));
    EXPECT_EQ(display->pendingInputSteps(), 0u);
    // When the script runs out the last step stays.
    EXPECT_EQ(context.getMouseButtons(), 0);
}

} // namespace
} // namespace gravelmor::gui
