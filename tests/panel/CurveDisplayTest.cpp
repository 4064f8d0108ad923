// The display control in a frame on the headless display: what setCurve puts where, which lines
// each style draws, and the drag pad.
#include "panel/CurveDisplay.h"

#include "gui/Frame.h"
#include "platform/headless/Headless.h"
#include "platform/raster/Image.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace gravelmor::panel {
namespace {

using platform::headless::HeadlessDisplay;
using platform::headless::InputStep;

// Puts one CurveDisplay into a gui::Frame on a headless screen and checks it through its getters
// and through pixels of the window image. A test calls makeDisplay first, changes the display,
// then calls drawNow before it reads pixels. Mouse gestures go through drag, which scripts the
// button and cursor states, posts a press and pumps the screen; the display then reports to a
// listener that records x and y. The last test builds its own frame, because it needs an editor to
// hear the edits.
constexpr gui::Rect DisplayRect{15, 31, 200, 106}; // 185 x 75, as on the panel
constexpr gui::Color Curve0{145, 227, 238, 0};
// makeDisplay never sets this colour: it is what the display starts with for curve 1. The zero
// line is painted in it too.
constexpr gui::Color Curve1{180, 0, 0, 0};
// The host window's origin on the screen. Scripted cursor positions are screen coordinates and
// need it added; the posted press is relative to the window and must not have it.
constexpr int ScreenX = 100;
constexpr int ScreenY = 50;

class Listener : public gui::ControlListener {
public:
    void valueChanged(gui::DrawContext*, gui::Control* control) override {
        // The cast is unchecked, so this listener may only be given to CurveDisplay controls. The
        // values are read during the call, which makes xs.back() the x of the latest report.
        auto* display = static_cast<CurveDisplay*>(control);
        xs.push_back(display->getXValue());
        ys.push_back(display->getYValue());
    }
    std::vector<float> xs;
    std::vector<float> ys;
};

class CurveDisplayTest : public ::testing::Test {
protected:
    // Has to run before anything else touches display, which is null until then. The display must
    // be heap-allocated, and the tests never delete it themselves once the frame has it.
    void makeDisplay(int style) {
        display = new CurveDisplay(DisplayRect, &listener, 16, nullptr, style);
        display->setCurveColor(0, Curve0);
        frame->addView(display);
    }
    // Draws the display at once and answers the pixel at (x, y) of the display.
    std::uint32_t pixel(int x, int y) {
        // This only reads the window image as it was last painted, so a change shows here only
        // after drawNow.
        return image()->at(DisplayRect.left + x, DisplayRect.top + y);
    }
    platform::raster::Image* image() { return screen->image(frame->getWindow()->handle()); }
    void drawNow() { frame->redraw(display); }
    // Packs red, green and blue as the image stores them and drops the fourth component: 145, 227,
    // 238 becomes 0x91E3EE.
    static std::uint32_t rgb(gui::Color c) {
        return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
    }
    // Presses at the display point and follows the script; each step holds the buttons at a
    // display point.
    void drag(int buttons, gui::Point from, const std::vector<gui::Point>& path) {
        std::vector<InputStep> steps;
        auto step = [&](int b, gui::Point p) {
            InputStep s;
            s.state.left = (b & gui::MouseLeft) != 0;
            s.state.right = (b & gui::MouseRight) != 0;
            s.state.shift = (b & gui::ModShift) != 0;
            s.state.control = (b & gui::ModControl) != 0;
            s.state.alt = (b & gui::ModAlt) != 0;
            // From display to screen coordinates: the display point (40, 30) becomes 100 + 15 + 40
            // = 155 and 50 + 31 + 30 = 111.
            s.cursor = {ScreenX + DisplayRect.left + p.h, ScreenY + DisplayRect.top + p.v};
            steps.push_back(s);
        };
        // The script starts at the press point itself, so movement is measured from there.
        step(buttons, from);
        for (gui::Point p : path) {
            step(buttons, p);
        }
        // The release clears the mouse buttons but keeps the modifiers, and stays at the last
        // point so that letting go adds no movement. An empty path has no last point, hence the
        // fallback to the press point.
        step(buttons & ~gui::MouseLeft & ~gui::MouseRight & ~gui::MouseMiddle,
             path.empty() ? from : path.back());
        screen->setInput(steps.back());
        screen->scriptInput(steps);
        // The press carries only a position; which button is down comes from the scripted states,
        // so those must be in place before pump handles the press.
        screen->postButtonPress(frame->getWindow()->handle(),
                                {DisplayRect.left + from.h, DisplayRect.top + from.v});
        screen->pump();
    }

    // The order of these members matters: host is made from screen and frame from host, and
    // members are initialised in the order they are declared.
    std::shared_ptr<HeadlessDisplay> screen = platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow host =
        screen->addHostWindow({ScreenX, ScreenY, ScreenX + 311, ScreenY + 214});
    gui::Frame* frame = new gui::Frame({0, 0, 311, 214}, host, nullptr);
    CurveDisplay* display = nullptr;
    Listener listener;

    // Runs before the members are destroyed, so the frame is given up while the listener and the
    // screen still exist.
    ~CurveDisplayTest() override { frame->forget(); }
};

// The numbers follow from DisplayRect: 200 - 15 = 185 columns, and 106 - 31 = 75 rows, whose half
// rounded down is 37. An edit parameter of -1 means that none was set.
TEST_F(CurveDisplayTest, StartsFlatOnTheMiddleWithItsMembers) {
    makeDisplay(1);
    EXPECT_EQ(display->getPointCount(), 185);
    EXPECT_EQ(display->getOrigin().h, 0);
    EXPECT_EQ(display->getOrigin().v, 37);
    EXPECT_FLOAT_EQ(display->curvePoint(0, 0), 37.0f);
    EXPECT_FLOAT_EQ(display->curvePoint(1, 184), 37.0f);
    EXPECT_TRUE(display->getCurveColor(1).sameRgb(Curve1));
    EXPECT_EQ(display->getEditParameterA(), -1);
    EXPECT_EQ(display->getEditParameterB(), -1);
}

// Height 75: the curve spans 36 pixels either side of the origin line at row 37.
TEST_F(CurveDisplayTest, ValuesSpanHalfTheHeightAroundTheOriginLine) {
    makeDisplay(1);
    // A value becomes an offset of value * -36 rows from the origin line, so -1 gives +36 and
    // lands on row 37 + 36 = 73.
    std::vector<float> bottom(185, -1.0f);
    display->setCurve(0, bottom.data(), 185);
    EXPECT_FLOAT_EQ(display->curvePoint(0, 0), 36.0f);
    drawNow();
    // The last entry is never drawn, and a line's end point is not painted.
    for (int x = 0; x <= 182; ++x) {
        ASSERT_EQ(pixel(x, 73), rgb(Curve0)) << x;
    }
    // With entry 184 left out, the last line runs from column 182 to 183, and its end point stays
    // unpainted.
    EXPECT_EQ(pixel(183, 73), 0u);
    EXPECT_EQ(pixel(92, 37), 0u);

    std::vector<float> top(185, 1.0f);
    display->setCurve(0, top.data(), 185);
    EXPECT_FLOAT_EQ(display->curvePoint(0, 100), -36.0f);
    drawNow();
    // 37 - 36 = row 1. Row 73 must be empty again, which shows that a redraw removes the old
    // curve, and row 0 stays outside the span.
    EXPECT_EQ(pixel(92, 1), rgb(Curve0));
    EXPECT_EQ(pixel(92, 73), 0u);
    EXPECT_EQ(pixel(92, 0), 0u);
}

// Only the first 185 of the 400 values have a column. The last column, 184, gets 0.5 * -36 = -18,
// and the rest must not be written past the end.
TEST_F(CurveDisplayTest, ALongerListOnlyFillsTheColumnsThatExist) {
    makeDisplay(1);
    std::vector<float> values(400, 0.5f);
    display->setCurve(0, values.data(), 400);
    EXPECT_FLOAT_EQ(display->curvePoint(0, 184), -18.0f);
}

// In these cases the style works as bits: 1 draws curve 0, 2 draws curve 1, and 4 adds the zero
// line and pins the curves. Style 5 is thus curve 0, pinned, with the zero line.
struct StyleCase {
    int style;
    bool zeroLine;
    bool curve0;
    bool curve1;
    bool pinned;
};

class CurveDisplayStyles : public CurveDisplayTest,
                           public ::testing::WithParamInterface<StyleCase> {};

TEST_P(CurveDisplayStyles, DrawWhatTheStyleAsksFor) {
    const StyleCase& c = GetParam();
    makeDisplay(c.style);
    // The two curves are kept off the origin line so that each feature has a row of its own: 1.0
    // lies on row 1, -0.5 on row 37 + 18 = 55, and row 37 is left to the zero line.
    std::vector<float> up(185, 1.0f);
    std::vector<float> down(185, -0.5f);
    display->setCurve(0, up.data(), 185);
    display->setCurve(1, down.data(), 185);
    drawNow();
    EXPECT_EQ(pixel(92, 37) == rgb(Curve1), c.zeroLine);
    EXPECT_EQ(pixel(92, 1) == rgb(Curve0), c.curve0);
    EXPECT_EQ(pixel(92, 55) == rgb(Curve1), c.curve1);
    // Pinned curves rise from the zero line in column 0 and come back to it at the right end.
    if (c.curve0) {
        // Row 20 lies between the zero line on row 37 and the curve on row 1, so only a line
        // joining the two can colour it at the ends.
        EXPECT_EQ(pixel(0, 20) == rgb(Curve0), c.pinned);
        EXPECT_EQ(pixel(184, 20) == rgb(Curve0), c.pinned);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CurveDisplayStyles,
                         ::testing::Values(StyleCase{1, false, true, false, false},
                                           StyleCase{2, false, false, true, false},
                                           StyleCase{3, false, true, true, false},
                                           StyleCase{5, true, true, false, true},
                                           StyleCase{7, true, true, true, true}));

TEST_F(CurveDisplayTest, DirtyAfterCurvesAndColoursButNotAfterTheXValue) {
    makeDisplay(1);
    drawNow();
    EXPECT_FALSE(display->isDirty());
    display->setXValue(0.7f);
    EXPECT_FALSE(display->isDirty());
    // Setting 1.0 leaves the display clean while 2.0 marks it: a scale that is already in force
    // costs no redraw.
    display->setCurveScale(1.0f);
    EXPECT_FALSE(display->isDirty());
    display->setCurveScale(2.0f);
    EXPECT_TRUE(display->isDirty());
    // Drawing clears the mark, so that the next check depends on the next setter alone.
    drawNow();
    display->setCurveColor(1, gui::RedColor);
    EXPECT_TRUE(display->isDirty());
    drawNow();
    float v = 0.0f;
    display->setCurve(0, &v, 1);
    EXPECT_TRUE(display->isDirty());
}

struct DragCase {
    const char* name;
    int modifiers;
    float startX;
    int dx;
    float expectedX;
};

class CurveDisplayDrags : public CurveDisplayTest,
                          public ::testing::WithParamInterface<DragCase> {};

TEST_P(CurveDisplayDrags, MoveTheXValueFromThePress) {
    const DragCase& c = GetParam();
    makeDisplay(1);
    display->setXValue(c.startX);
    display->setYValue(0.5f);
    // The drag passes a halfway point first. The result must still be the whole distance from the
    // press, so a display that added up its steps from the press would overshoot.
    drag(gui::MouseLeft | c.modifiers, {40, 30}, {{40 + c.dx / 2, 30}, {40 + c.dx, 30}});
    EXPECT_NEAR(display->getXValue(), c.expectedX, 1e-6f);
    // A horizontal drag leaves y alone.
    EXPECT_FLOAT_EQ(display->getYValue(), 0.5f);
    // A drag that changes nothing must not call the listener at all. The setters above do not call
    // it either, or the list would not be empty.
    if (c.expectedX != c.startX) {
        ASSERT_FALSE(listener.xs.empty());
        EXPECT_NEAR(listener.xs.back(), c.expectedX, 1e-6f);
    } else {
        EXPECT_TRUE(listener.xs.empty());
    }
}

// The full width of 185 pixels stands for 1.0, so 37 pixels add 0.2. Shift takes a third of that,
// Alt holds x, and a drag beyond the range stops at 0 or 1: 0.9 + 200 / 185 ends at 1.0.
INSTANTIATE_TEST_SUITE_P(Drags, CurveDisplayDrags,
                         ::testing::Values(DragCase{"right37", 0, 0.2f, 37, 0.4f},
                                           DragCase{"fine", gui::ModShift, 0.2f, 37,
                                                    0.2f + 0.2f * 0.33333334f},
                                           DragCase{"altHoldsX", gui::ModAlt, 0.2f, 37, 0.2f},
                                           DragCase{"pastRight", 0, 0.9f, 200, 1.0f},
                                           DragCase{"pastLeft", 0, 0.1f, -300, 0.0f},
                                           DragCase{"fullWidth", 0, 0.0f, 185, 1.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CurveDisplayTest, DraggingUpRaisesYUnlessControlIsHeld) {
    makeDisplay(1);
    display->setYValue(0.5f);
    drag(gui::MouseLeft, {40, 60}, {{40, 45}});
    EXPECT_NEAR(display->getYValue(), 0.5f + 15.0f / 75.0f, 1e-6f);
    const float y = display->getYValue();
    drag(gui::MouseLeft | gui::ModControl, {40, 60}, {{40, 20}});
    EXPECT_FLOAT_EQ(display->getYValue(), y);
}

TEST_F(CurveDisplayTest, ARightPressOrADisabledPadDoesNothing) {
    makeDisplay(1);
    display->setXValue(0.2f);
    drag(gui::MouseRight, {40, 30}, {{100, 30}});
    EXPECT_FLOAT_EQ(display->getXValue(), 0.2f);
    display->setMouseEnabled(false);
    drag(gui::MouseLeft, {40, 30}, {{100, 30}});
    EXPECT_FLOAT_EQ(display->getXValue(), 0.2f);
    // Covers both drags, and also shows that setXValue called from code reports nothing.
    EXPECT_TRUE(listener.xs.empty());
}

// The edit parameters are parameter indices: the editor hears of them as they are, whatever its
// tag table makes of a control's tag.
class ShiftedTags : public gui::FrameEditor {
public:
    void idleStep() override {}
    // The shift makes a wrong translation visible: parameters 3 and 5 put through this table would
    // be announced as 13 and 15, and the display's own tag 16 as 26.
    int parameterForTag(int tag) override { return tag + 10; }
    void beginEdit(int index) override { edits.push_back("begin " + std::to_string(index)); }
    void endEdit(int index) override { edits.push_back("end " + std::to_string(index)); }
    std::vector<std::string> edits;
};

TEST(CurveDisplayEdits, ADragAnnouncesTheEditParametersAsIndices) {
    auto screen = platform::headless::acquireHeadlessDisplay();
    // The host window lies at the screen's origin, so the same numbers serve as window and screen
    // coordinates below.
    const platform::NativeWindow host = screen->addHostWindow({0, 0, 311, 214});
    ShiftedTags editor;
    auto* frame = new gui::Frame({0, 0, 311, 214}, host, &editor);
    Listener listener;
    auto* display = new CurveDisplay(DisplayRect, &listener, 16, nullptr, 1);
    frame->addView(display);
    display->setEditParameters(3, 5);
    // Press, 20 pixels to the right, release at the same place. Both edits must begin before
    // either ends, and they end in the order they began.
    screen->scriptInput({{{.left = true}, {60, 60}}, {{.left = true}, {80, 60}}, {{}, {80, 60}}});
    screen->postButtonPress(frame->getWindow()->handle(), {60, 60});
    screen->pump();
    EXPECT_EQ(editor.edits, (std::vector<std::string>{"begin 3", "begin 5", "end 3", "end 5"}));
    frame->forget();
}

} // namespace
} // namespace gravelmor::panel
