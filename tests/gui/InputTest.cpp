#include "ButtonCases.h"
#include "gui/DrawContext.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::headless::InputStep;

class Input : public ::testing::Test {
protected:
    void TearDown() override { platform::headless::setInput({}); }
};

TEST_F(Input, ButtonsAndModifiersBecomeTheirBits) {
    DrawContext context(nullptr, nullptr, nullptr);
    for (const test::ButtonsCase& c : test::buttonsCases) {
        platform::headless::setInput({c.state, {}});
        EXPECT_EQ(context.getMouseButtons(), c.bits);
    }
}

TEST_F(Input, MouseLocationIsRelativeToTheWindowAndIgnoresTheOffset) {
    platform::headless::RasterWindow window(100, 50, 40, 30);
    platform::headless::setInput({{}, {130, 70}});
    DrawContext context(nullptr, nullptr, &window);
    context.setOffset({5, 6});
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.v, 20);

    // The origin is read once, when the context is made.
    window.moveTo(0, 0);
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, 30);
}

TEST_F(Input, ContextWithoutWindowReportsScreenCoordinates) {
    platform::headless::setInput({{}, {-12, 345}});
    DrawContext context(nullptr, nullptr, nullptr);
    Point p;
    context.getMouseLocation(p);
    EXPECT_EQ(p.h, -12);
    EXPECT_EQ(p.v, 345);
}

// A tracking loop reads the buttons once per pass: each read moves the script on, and the
// cursor follows the step that was read.
TEST_F(Input, ScriptedStepsFeedATrackingLoop) {
    platform::headless::RasterWindow window(10, 10, 50, 50);
    platform::headless::setInput({{.left = true}, {20, 20}});
    platform::headless::scriptInput(
        {{{.left = true}, {21, 22}}, {{.left = true, .shift = true}, {25, 30}}, {{}, {40, 40}}});
    DrawContext context(nullptr, nullptr, &window);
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
    EXPECT_EQ(platform::headless::pendingInputSteps(), 0u);
    // When the script runs out the last step stays.
    EXPECT_EQ(context.getMouseButtons(), 0);
}

} // namespace
} // namespace gravelmor::gui
