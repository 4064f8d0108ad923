// Buttons on the headless display: toggles, momentary presses with their value sequences and
// edit gestures, and the end of a press when the window goes away.
#include "KnobButtonHarness.h"
#include "gui/Bitmap.h"
#include "gui/controls/OnOffButton.h"

#include <functional>

namespace gravelmor::gui::test {
namespace {

// In frame coordinates, as are the points below; the button lies well within the harness's 300 x
// 200 frame.
constexpr Rect ButtonRect{20, 20, 40, 40};
constexpr int ButtonTag = 5;
constexpr Point Inside{30, 30};
constexpr Point Edge{40, 40}; // the edges count as inside
// Off the button to the right but still inside the frame, so a tracked press can leave the button
// and return.
constexpr Point Outside{60, 30};

class ButtonTest : public ControlHarness {};

// Toggles --------------------------------------------------------------------------------------

struct ToggleCase {
    float start;
    float expected;
};

// The value is cut to an integer first: zero turns on and anything else turns off. So 0.7 becomes
// 0 and flips to 1, 1.5 becomes 1 and flips to 0, and -1 counts as on.
const ToggleCase toggleCases[] = {
    {0.0f, 1.0f}, {0.5f, 1.0f}, {0.7f, 1.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {-1.0f, 0.0f},
};

using ToggleMaker = std::function<Control*(ControlListener*)>;

struct ToggleFamily {
    const char* name;
    // Returns a new control whose single reference passes to the frame when it is added.
    ToggleMaker make;
};

TEST_F(ButtonTest, AToggleFlipsByTheIntegerPartAndTellsOnceWithoutAnEditGesture) {
    const ToggleFamily families[] = {
        {"OnOffButton",
         [](ControlListener* l) { return new OnOffButton(ButtonRect, l, ButtonTag, nullptr); }},
        {"HandleButton",
         [](ControlListener* l) {
             return new HandleButton(ButtonRect, l, ButtonTag, nullptr, nullptr, {0, 0});
         }},
    };
    for (const ToggleFamily& family : families) {
        for (const ToggleCase& c : toggleCases) {
            SCOPED_TRACE(std::string(family.name) + " from " + std::to_string(c.start));
            Control* button = add(family.make(&listener));
            button->setValue(c.start);
            // Cleared after the start value is set, so that the records hold only what the click
            // causes.
            listener.values.clear();
            hostHeard.edits.clear();
            click({at(Inside, Left), at(Inside, Released)});
            EXPECT_EQ(button->getValue(), c.expected);
            // Zero tolerance and a list of one: the listener must hear the exact new value, and
            // hear it once.
            expectValues(listener.values, {c.expected}, 0.0f);
            EXPECT_TRUE(hostHeard.edits.empty());
            // Removed so that the next button, placed on the same rectangle, is the only one there
            // to receive the click.
            frame()->removeView(button, true);
        }
    }
}

TEST_F(ButtonTest, AToggleIgnoresOtherButtonsAndADisabledOneEverything) {
    auto* button = add(new OnOffButton(ButtonRect, &listener, ButtonTag, nullptr));
    click({at(Inside, {.right = true})});
    click({at(Inside, {.middle = true})});
    EXPECT_EQ(button->getValue(), 0.0f);
    // A click sent through the window would not reach a disabled button, so mouse() is called
    // directly to test the button's own check.
    button->setMouseEnabled(false); // the frame passes it over; the press itself is ignored too
    Point where = Inside;
    display->setInput(at(Inside, Left));
    DrawContext context(frame(), nullptr, frame()->getWindow());
    button->mouse(&context, where);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_TRUE(listener.values.empty());
}

// The count rises when the button's idle step travels through the editor to the host. The
// harness's own calls to the editor's idle() do not add to it, or the first check would already
// see more than 1.
TEST_F(ButtonTest, OnOffButtonRunsTheIdleStepOnItsClick) {
    add(new OnOffButton(ButtonRect, &listener, ButtonTag, nullptr));
    click({at(Inside, Left)});
    EXPECT_EQ(hostHeard.idles, 1);
    // Covers the same rectangle as the first button. The newer one takes the click; if the older
    // one did, the count would reach 2.
    auto* other = add(new HandleButton(ButtonRect, &listener, ButtonTag, nullptr, nullptr, {0, 0}));
    editor->idle();
    click({at(Inside, Left)});
    EXPECT_EQ(hostHeard.idles, 1) << "a handle button draws at once instead";
    (void)other;
}

// The handle button's bitmaps, compiled into the test (see KnobButtonPixelTest.cpp): 20 x 20
// off and on images of one colour each.
constexpr int OffId = 3106;
constexpr int OnId = 3107;

TEST_F(ButtonTest, HandleButtonDrawsTheNewStateIntoTheWindowAtOnce) {
    Bitmap* off = new Bitmap(OffId);
    Bitmap* on = new Bitmap(OnId);
    add(new HandleButton(ButtonRect, &listener, ButtonTag, off, on, {0, 0}));
    // The button holds its own references to both bitmaps, so the test can give up its own right
    // away.
    off->forget();
    on->forget();
    // A reference to the window's image, not a copy, so the checks below see what later clicks
    // draw.
    const platform::raster::Image& pixels = *display->image(window());
    EXPECT_EQ(pixels.at(30, 30), 0x303090u);
    click({at(Inside, Left)});
    // No idle step is run between the click and this check, so the colour can only have come from
    // drawing inside the click.
    EXPECT_EQ(pixels.at(30, 30), 0xF0C020u);
    EXPECT_EQ(hostHeard.idles, 0) << "drawn by the click, not by an idle step";
    click({at(Inside, Left)});
    EXPECT_EQ(pixels.at(30, 30), 0x303090u);
}

// Momentary presses ----------------------------------------------------------------------------

enum class Kind { Kick, HandleKick };

// Both kinds are built without bitmaps, as these tests look at values and edits rather than
// pixels. The 20 passed to the kick button is the height of one image, the same as the button's
// own.
Control* makeKick(Kind kind, ControlListener* listener) {
    if (kind == Kind::Kick) {
        return new KickButton(ButtonRect, listener, ButtonTag, 20, nullptr, {0, 0});
    }
    return new HandleKickButton(ButtonRect, listener, ButtonTag, nullptr, nullptr, {0, 0});
}

struct KickCase {
    const char* name;
    Kind kind;
    float start;
    // The press first. A pass reads the cursor before the buttons, so a position counts only when
    // the step after it still holds the press.
    std::vector<std::pair<Point, platform::InputState>> steps;
    std::vector<float> expectedValues; // told to a listener that draws each change at once
    // Whether the host hears a begin and an end of an edit for the button's tag; a press that
    // flips without tracking sends neither.
    bool expectEdit;
    // False when steps are left over, which means the press ended before the scripted release.
    bool expectTracking; // every step read
};

// A tracked press flips the saved value, shows that saved value again while the cursor is off the
// button, and finishes at 0. From 0, moving off and back gives 1, 0, 1, 0; from 1, moving off
// gives 0, 1, 0. Shift or a second button at the press makes the plain kick go to 1 and 0 at once
// without tracking, whereas the handle kick tracks with Shift alone or with any mouse button. The
// handle kick released outside tells 0 twice, once for leaving and once for the end.
TEST_F(ButtonTest, AKickIsOnWhileHeldOverItAndAlwaysEndsAtZero) {
    const KickCase cases[] = {
        {"kick: pressed and released inside",
         Kind::Kick,
         0.0f,
         {{Inside, Left}, {Inside, Left}, {Inside, Released}},
         {1.0f, 0.0f},
         true,
         true},
        {"kick: released on the edge",
         Kind::Kick,
         0.0f,
         {{Inside, Left}, {Edge, Left}, {Edge, Left}, {Edge, Released}},
         {1.0f, 0.0f},
         true,
         true},
        {"kick: moved off and back",
         Kind::Kick,
         0.0f,
         {{Inside, Left},
          {Outside, Left},
          {Outside, Left},
          {Inside, Left},
          {Inside, Left},
          {Inside, Released}},
         {1.0f, 0.0f, 1.0f, 0.0f},
         true,
         true},
        {"kick: from on, moved off, shows the saved value before the final 0",
         Kind::Kick,
         1.0f,
         {{Inside, Left}, {Outside, Left}, {Outside, Left}, {Outside, Released}},
         {0.0f, 1.0f, 0.0f},
         true,
         true},
        {"kick: Shift at the press flips once without tracking",
         Kind::Kick,
         0.0f,
         {{Inside, LeftShift}, {Inside, LeftShift}, {Inside, Released}},
         {1.0f, 0.0f},
         false,
         false},
        {"kick: another button at the press flips once without tracking",
         Kind::Kick,
         0.0f,
         {{Inside, {.left = true, .right = true}}, {Inside, Released}},
         {1.0f, 0.0f},
         false,
         false},
        {"kick: Shift pressed while held ends the press",
         Kind::Kick,
         0.0f,
         {{Inside, Left}, {Inside, LeftShift}, {Inside, LeftShift}, {Inside, Released}},
         {1.0f, 0.0f},
         true,
         false},
        {"handle kick: pressed and released inside",
         Kind::HandleKick,
         0.0f,
         {{Inside, Left}, {Inside, Left}, {Inside, Released}},
         {1.0f, 0.0f},
         true,
         true},
        {"handle kick: Shift at the press tracks while Shift stays down",
         Kind::HandleKick,
         0.0f,
         {{Inside, LeftShift},
          {Inside, {.shift = true}},
          {Outside, {.shift = true}},
          {Outside, {.shift = true}},
          {Outside, Released}},
         {1.0f, 0.0f, 0.0f},
         true,
         true},
        {"handle kick: any mouse button keeps it going",
         Kind::HandleKick,
         0.0f,
         {{Inside, Left},
          {Inside, {.right = true}},
          {Inside, {.middle = true}},
          {Inside, Released}},
         {1.0f, 0.0f},
         true,
         true},
    };
    for (const KickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control* button = add(makeKick(c.kind, &listener));
        button->setValue(c.start);
        // Draws the start value, so the control is clean when the press begins and the first
        // report comes from the press.
        editor->idle();
        // Set only after the button is in place. Marking the control clean at each report keeps
        // the number of reports independent of when an idle step draws it.
        listener.drawsAtOnce = true;
        listener.values.clear();
        hostHeard.edits.clear();
        std::vector<platform::headless::InputStep> steps;
        for (const auto& [p, held] : c.steps) {
            // Turns frame coordinates into the screen position that the scripted input uses, which
            // depends on where the window stands.
            steps.push_back(at(p, held));
        }
        click(steps);
        // Zero is the end state whatever the start, even for the case that began at 1.
        EXPECT_EQ(button->getValue(), 0.0f);
        expectValues(listener.values, c.expectedValues, 0.0f);
        EXPECT_EQ(hostHeard.edits, c.expectEdit ? editsOf(ButtonTag) : std::vector<std::string>{});
        // Both sides are bools: an empty script means that the tracking loop read up to the
        // release.
        EXPECT_EQ(display->pendingInputSteps() == 0, c.expectTracking);
        frame()->removeView(button, true);
    }
}

// Ends a press from inside its own tracking loop: the loop's idle step reaches the host, whose
// callback destroys the window while the button is still held.
TEST_F(ButtonTest, KickTrackingEndsWhenTheWindowGoesAwayWhileHeld) {
    for (Kind kind : {Kind::Kick, Kind::HandleKick}) {
        SCOPED_TRACE(kind == Kind::Kick ? "kick" : "handle kick");
        hostHeard.edits.clear();
        Control* button = add(makeKick(kind, &listener));
        bool destroyed = false;
        hostHeard.onIdle = [&] {
            // The flag is set before pumping, so an idle that arrives during or after the
            // destruction does not destroy the window again.
            if (!destroyed) {
                destroyed = true;
                display->postDestroy(host);
                display->pump();
            }
        };
        // The last step stays in force, so no release ever comes and only the loss of the window
        // can end the loop.
        click({at(Inside, Left)}); // held for ever
        EXPECT_FALSE(frame()->isOpen());
        // The end of the edit must still be sent after the window has gone, or the host would be
        // left with an open gesture.
        EXPECT_EQ(hostHeard.edits, editsOf(ButtonTag));
        // The frame object and its button outlive the window; they go only when the editor is
        // closed below, so the value can still be read.
        EXPECT_EQ(button->getValue(), 0.0f);
        // The next round gets a window again.
        hostHeard.onIdle = nullptr;
        // Closing destroys the old frame together with its button, so there is no removeView()
        // here. The steps after it repeat the harness's set-up: new window, open, input released,
        // then a paint and an idle for the first full draw.
        editor->close();
        host = display->addHostWindow({100, 50, 500, 400});
        editor->open(reinterpret_cast<void*>(host));
        display->setInput({});
        display->postPaint(window());
        display->pump();
        editor->idle();
    }
}

} // namespace
} // namespace gravelmor::gui::test
