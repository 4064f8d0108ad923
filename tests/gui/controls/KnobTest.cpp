// Knobs on the headless display: the pointer geometry, circular and linear tracking driven by
// scripted input through the frame's window, the reset click, the wheel, the film strip and the
// logarithmic mapping.
#include "gui/controls/Knob.h"

#include "KnobButtonHarness.h"
#include "gui/Bitmap.h"

#include <cmath>
#include <cstring>

namespace gravelmor::gui::test {
namespace {

// The rectangle starts away from the origin, so frame and knob coordinates differ: the centre is
// (16, 16) to the knob and (56, 56) to the frame. Code that mixed them up would be 40 pixels off.
constexpr Rect KnobRect{40, 40, 72, 72}; // 32 x 32
constexpr int KnobTag = 3;

// Puts knobs of one rectangle and tag into the harness frame. A typical test adds a knob, passes
// the steps from drag() to click(), then compares the knob's value, the values told to the
// listener and the edits the host heard.
class KnobTest : public ControlHarness {
protected:
    // Some tests switch to linear mode 2, while others, such as AnimKnobTracksAsAKnob, expect
    // circular tracking without choosing a mode. Going back to 0 here keeps them independent of
    // their order.
    ~KnobTest() override { setKnobMode(0); }

    Knob* addKnob(float value) {
        auto* knob = new Knob(KnobRect, &listener, KnobTag, nullptr, nullptr, {0, 0});
        knob->setValue(value);
        return add(knob);
    }
    // A point of the knob in its own coordinates, as a frame point.
    static Point local(int h, int v) { return {KnobRect.left + h, KnobRect.top + v}; }
    // A press at the first point, held over the rest, released at the last.
    std::vector<platform::headless::InputStep> drag(const std::vector<Point>& points,
                                                    platform::InputState held) {
        // There must be at least one point, because the release reuses points.back(). Repeating
        // the last position means the release adds no movement of its own.
        std::vector<platform::headless::InputStep> steps;
        for (const Point& p : points) {
            steps.push_back(at(p, held));
        }
        steps.push_back(at(points.back(), Released));
        return steps;
    }
};

// Value to pointer ---------------------------------------------------------------------------

struct PointCase {
    float value;
    Point expected;
};

// The tips lie 13 pixels from the centre (16, 16): radius 16 less inset 3. Value 0 points to the
// lower left, where 16 - 9.2 gives h 7 and 16 + 9.2 gives v 25. Value 0.25 is a quarter of the
// 270-degree sweep further clockwise, at (4, 11).
TEST(KnobGeometry, PointerTipFollowsTheValueClockwiseOverTheTop) {
    RecordingListener listener;
    auto* knob = new Knob({0, 0, 32, 32}, &listener, 0, nullptr, nullptr, {0, 0});
    EXPECT_EQ(knob->getInsetValue(), 3);
    EXPECT_FLOAT_EQ(knob->getRadius(), 16.0f);
    const PointCase cases[] = {
        {0.0f, {7, 25}}, {0.5f, {16, 3}}, {1.0f, {25, 25}}, {0.25f, {4, 11}}, {0.75f, {28, 11}}};
    for (const PointCase& c : cases) {
        knob->setValue(c.value);
        Point p;
        // The way back starts from whole pixels and so needs a tolerance: 13 pixels from the
        // centre, one pixel is about 4.4 degrees, or 0.016 of the sweep.
        knob->valueToPoint(p);
        EXPECT_EQ(p.h, c.expected.h) << "value " << c.value;
        EXPECT_EQ(p.v, c.expected.v) << "value " << c.value;
        // And back: the tip points at the value again.
        EXPECT_NEAR(knob->valueFromPoint(p), c.value, 0.03f) << "value " << c.value;
    }
    knob->forget();
}

TEST(KnobGeometry, DefaultAnglesAndTheirDerivedCoefficients) {
    auto* knob = new Knob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0});
    std::uint32_t bits = 0;
    float start = knob->getStartAngle();
    // Comparing bits catches a default that is off by a single rounding step. The two patterns are
    // 3.926991 (5/4 pi, lower left) and -4.712389 (-3/2 pi, clockwise).
    std::memcpy(&bits, &start, 4);
    EXPECT_EQ(bits, 0x407B53D1u);
    float range = knob->getRangeAngle();
    std::memcpy(&bits, &range, 4);
    EXPECT_EQ(bits, 0xC096CBE4u);
    EXPECT_TRUE(knob->isDirty());
    knob->forget();
}

struct DeadZoneCase {
    const char* name;
    float startAngle;
    float rangeAngle;
    Point where;
    float expected;
};

// The sweep covers 270 degrees and leaves 90 at the bottom that belong to no value. (15, 31) is
// one pixel left of straight down, so it is nearer to the lower-left end. That end is the minimum
// clockwise and the maximum counter-clockwise, hence 0 in one case and 1 in the other.
TEST(KnobGeometry, TheDeadZoneSnapsToTheNearerEnd) {
    auto* knob = new Knob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0});
    const DeadZoneCase cases[] = {
        {"clockwise, left of the bottom centre",
         Knob::DefaultStartAngle,
         Knob::DefaultRangeAngle,
         {15, 31},
         0.0f},
        {"clockwise, right of the bottom centre",
         Knob::DefaultStartAngle,
         Knob::DefaultRangeAngle,
         {17, 31},
         1.0f},
        {"clockwise, straight down near the minimum",
         Knob::DefaultStartAngle,
         Knob::DefaultRangeAngle,
         {12, 31},
         0.0f},
        // Counter-clockwise from the lower right over the top to the lower left.
        {"counter-clockwise, right of the bottom centre", -0.7853982f, 4.712389f, {17, 31}, 0.0f},
        {"counter-clockwise, left of the bottom centre", -0.7853982f, 4.712389f, {15, 31}, 1.0f},
        {"counter-clockwise, the top", -0.7853982f, 4.712389f, {16, 0}, 0.5f},
    };
    for (const DeadZoneCase& c : cases) {
        knob->setStartAngle(c.startAngle);
        knob->setRangeAngle(c.rangeAngle);
        Point p = c.where;
        EXPECT_NEAR(knob->valueFromPoint(p), c.expected, 0.01f) << c.name;
    }
    knob->forget();
}

// The width is halved with its fraction: 4.5 + 2.5 is 7, while integer halving would give 6.5 and
// truncate to 6. The test holds one reference from new and the knob a second, which it gives up
// when the handle is replaced by null.
TEST(KnobGeometry, AHandleBitmapSetsTheInsetFromItsWidth) {
    platform::raster::Image art(9, 5, 0xFF0000);
    platform::headless::registerBitmap(4700, art);
    auto* handle = new Bitmap(4700);
    auto* knob = new Knob({0, 0, 32, 32}, nullptr, 0, nullptr, handle, {0, 0});
    EXPECT_EQ(knob->getInsetValue(), 7); // 9 / 2 + 2.5, truncated
    EXPECT_EQ(handle->getReferenceCount(), 2);
    knob->setHandleBitmap(handle); // the same bitmap again keeps it alive
    EXPECT_EQ(handle->getReferenceCount(), 2);
    knob->setHandleBitmap(nullptr);
    EXPECT_EQ(handle->getReferenceCount(), 1);
    EXPECT_EQ(knob->getHandleBitmap(), nullptr);
    knob->forget();
    handle->forget();
    platform::headless::unregisterBitmap(4700);
}

// Circular tracking --------------------------------------------------------------------------

struct CircularCase {
    const char* name;
    int knobMode;
    platform::InputState held;
    float start;
    std::vector<Point> path; // knob coordinates; press at the first
    float expectedFinal;
    int expectedChanges; // values told, repeats folded
};

// A drag that reaches the bottom gap sticks to the end it came from. (27, 20) is 245 of 270
// degrees along the sweep, so 0.91, and (17, 31) snaps to 1. (15, 31) and (5, 20) would give 0 and
// 0.09 as first presses, but here they leave the value at 1, so two changes are told.
TEST_F(KnobTest, CircularTrackingFollowsTheAngleAndStaysAtTheEndItCrossedFrom) {
    const CircularCase cases[] = {
        {"press left of the bottom centre", 0, Left, 0.5f, {{15, 31}}, 0.0f, 1},
        {"press right of the bottom centre", 0, Left, 0.5f, {{17, 31}}, 1.0f, 1},
        {"from near the maximum across the bottom to the minimum side",
         0,
         Left,
         0.5f,
         {{27, 20}, {17, 31}, {15, 31}, {5, 20}},
         1.0f,
         2},
        {"from near the minimum across the bottom to the maximum side",
         0,
         Left,
         0.5f,
         {{5, 20}, {15, 31}, {17, 31}, {27, 20}},
         0.0f,
         2},
        {"over the top", 0, Left, 0.2f, {{5, 10}, {16, 0}, {27, 10}}, 0.73f, 3},
        {"linear knob mode with Alt tracks circularly", 2, LeftAlt, 0.5f, {{15, 31}}, 0.0f, 1},
    };
    for (const CircularCase& c : cases) {
        SCOPED_TRACE(c.name);
        setKnobMode(c.knobMode);
        Knob* knob = addKnob(c.start);
        listener.values.clear();
        hostHeard.edits.clear();
        std::vector<Point> path;
        for (const Point& p : c.path) {
            path.push_back(local(p.h, p.v));
        }
        click(drag(path, c.held));
        EXPECT_NEAR(knob->getValue(), c.expectedFinal, 0.03f);
        EXPECT_EQ(static_cast<int>(listener.changes().size()), c.expectedChanges)
            << ::testing::PrintToString(listener.values);
        EXPECT_EQ(hostHeard.edits, editsOf(KnobTag));
        EXPECT_EQ(display->pendingInputSteps(), 0u) << "every step was read";
        // The next case puts a new knob on the same rectangle, so this one must leave the frame
        // first or the two would overlap.
        frame()->removeView(knob, true);
    }
}

// Linear tracking ----------------------------------------------------------------------------

struct LinearCase {
    const char* name;
    int knobMode;
    platform::InputState held;
    float start;
    Point moved; // from the press
    float expected;
};

// Pixels to the right and upwards add up, each worth 1/200 of the range. {-20, 20} counts as -40
// pixels, so 0.2 - 0.2 gives 0. With Shift a pixel is worth 1/300, and 0.2 + 100/300 is 0.533.
// Results outside the range are cut: 0.8 + 0.5 ends at 1.
TEST_F(KnobTest, LinearDragMovesTheValueByTheDistance) {
    const LinearCase cases[] = {
        {"100 pixels right add half the range", 2, Left, 0.2f, {100, 0}, 0.7f},
        {"100 pixels up add half the range", 2, Left, 0.2f, {0, -100}, 0.7f},
        {"left and down subtract", 2, Left, 0.2f, {-20, 20}, 0.0f},
        {"Shift from the start divides by the zoom factor",
         2,
         LeftShift,
         0.2f,
         {100, 0},
         0.2f + 0.5f / 1.5f},
        {"Alt in circular knob mode drags linearly", 0, LeftAlt, 0.2f, {100, 0}, 0.7f},
        {"held at the maximum", 2, Left, 0.8f, {100, 0}, 1.0f},
        {"held at the minimum", 2, Left, 0.2f, {0, 150}, 0.0f},
    };
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.name);
        setKnobMode(c.knobMode);
        Knob* knob = addKnob(c.start);
        listener.values.clear();
        hostHeard.edits.clear();
        const Point press = local(16, 16);
        click(drag({press, {press.h + c.moved.h, press.v + c.moved.v}}, c.held));
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5f);
        // A single value is expected because the press has covered no distance yet and must tell
        // nothing.
        expectValues(listener.changes(), {c.expected});
        EXPECT_EQ(hostHeard.edits, editsOf(KnobTag));
        frame()->removeView(knob, true);
    }
}

TEST_F(KnobTest, ShiftPressedMidDragSlowsDownWithoutAJump) {
    setKnobMode(2);
    Knob* knob = addKnob(0.2f);
    const Point p = local(16, 16);
    const Point p40{p.h + 40, p.v};
    const Point p70{p.h + 70, p.v};
    // p40 comes twice, once for each key state, so the key changes without any movement and a jump
    // would appear as an extra value between 0.4 and 0.5.
    click({at(p, Left), at(p40, Left), at(p40, LeftShift), at(p70, LeftShift), at(p70, Released)});
    // 40 pixels at 1/200, then 30 at 1/300; without re-basing the value would drop to 0.2 + 40/300
    // when Shift goes down.
    expectValues(listener.changes(), {0.4f, 0.5f});
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5f);
    // And released again: back to full speed from where it stands.
    editor->idle();
    listener.values.clear();
    // From 0.5, 40 pixels at 1/300 give 0.633; after Shift goes up, 30 pixels at 1/200 bring it to
    // 0.783.
    click({at(p, LeftShift), at(p40, LeftShift), at(p40, Left), at(p70, Left), at(p70, Released)});
    expectValues(listener.changes(), {0.5f + 40.0f / 300.0f, 0.5f + 40.0f / 300.0f + 0.15f});
}

// Reset, window loss, wheel ------------------------------------------------------------------

TEST_F(KnobTest, ControlClickSetsTheDefaultAndTellsOnlyWhenItChanged) {
    Knob* knob = addKnob(0.2f);
    EXPECT_FLOAT_EQ(knob->getDefaultValue(), 0.5f);
    // No release step is needed: the reset is done on the press and does not enter the tracking
    // loop.
    click({at(local(16, 16), LeftControl)});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    expectValues(listener.values, {0.5f});
    EXPECT_TRUE(hostHeard.edits.empty()) << "no edit gesture";
    editor->idle(); // drawn: clean again
    // The list is not cleared before this click, so its single entry is still the first one. A
    // second 0.5 would mean that an unchanged value was told.
    click({at(local(16, 16), LeftControl)});
    expectValues(listener.values, {0.5f});
    // Control with Shift is no reset: it tracks.
    click({at(local(15, 31), {.left = true, .shift = true, .control = true}),
           at(local(15, 31), Released)});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
}

TEST_F(KnobTest, OnlyTheLeftButtonOnAMouseEnabledKnobTracks) {
    Knob* knob = addKnob(0.5f);
    // Tracking at (15, 31) would set 0, so a value still at 0.5 proves that none took place.
    click({at(local(15, 31), {.right = true}), at(local(15, 31), Released)});
    knob->setMouseEnabled(false);
    Point where = local(15, 31);
    display->setInput(at(where, Left));
    DrawContext context(frame(), nullptr, frame()->getWindow());
    // Calling mouse() on the knob itself goes past the frame, so the knob's own check has to turn
    // the press away.
    knob->mouse(&context, where);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(listener.values.empty());
    EXPECT_TRUE(hostHeard.edits.empty());
}

TEST_F(KnobTest, TrackingEndsWhenTheWindowGoesAwayWhileTheButtonIsHeld) {
    Knob* knob = addKnob(0.5f);
    // The host closes its window while the knob tracks: the button is never seen released.
    hostHeard.onIdle = [&] {
        // This runs inside the tracking loop's idle step and destroys the window before control
        // returns to the loop. Both scripted steps hold the button, so the loop has to notice the
        // lost window to end at all. The single idle counted below shows that it stopped right
        // after this pass.
        display->postDestroy(host);
        display->pump();
    };
    click({at(local(16, 16), Left), at(local(15, 31), Left)});
    EXPECT_FALSE(frame()->isOpen());
    EXPECT_EQ(hostHeard.edits, editsOf(KnobTag)) << "the edit still ends";
    EXPECT_EQ(hostHeard.idles, 1);
    (void)knob;
}

// A knob that counts its draws.
class CountingKnob : public Knob {
public:
    using Knob::Knob;
    void draw(DrawContext* context) override {
        ++draws;
        Knob::draw(context);
    }
    int draws = 0;
};

TEST_F(KnobTest, TheIdleStepRunsOnEveryPassAndRepaintsTheWindow) {
    setKnobMode(2);
    auto* knob = add(new CountingKnob(KnobRect, &listener, KnobTag, nullptr, nullptr, Point{0, 0}));
    // Forgets any draw caused by adding the knob, so the count covers only the drag.
    knob->draws = 0;
    std::vector<platform::headless::InputStep> steps;
    const Point p = local(16, 16);
    // The 61 held steps cover 60 pixels, which takes the value from 0 to 60/200 = 0.3. How the
    // passes divide between sleeping and full idle runs is not fixed, so the test checks their sum
    // and lower bounds.
    for (int i = 0; i <= 60; ++i) {
        steps.push_back(at({p.h + i, p.v}, Left));
    }
    steps.push_back(at({p.h + 60, p.v}, Released));
    const int sleepsBefore = display->sleeps();
    click(steps);
    // 61 passes: each one either sleeps in the idle step or runs it in full (or both).
    EXPECT_GE(display->sleeps() - sleepsBefore + hostHeard.idles, 61);
    EXPECT_GE(hostHeard.idles, 2) << "the host kept running";
    EXPECT_GE(knob->draws, 2) << "the moving knob was drawn while the button was held";
    EXPECT_NEAR(knob->getValue(), 0.3f, 1e-5f);
}

struct WheelCase {
    const char* name;
    float start;
    float distance;
    bool shift;
    float expected;
};

// A wheel step is worth 0.1, or 0.01 with Shift, so -3 steps from 0.5 give 0.2 and 0.95 + 0.1 is
// cut to 1. The value is told once and no edit is opened.
TEST_F(KnobTest, WheelMovesByTheIncrementAndStopsAtTheEnds) {
    const WheelCase cases[] = {
        {"one step", 0.2f, 1.0f, false, 0.3f},
        {"Shift makes it a tenth", 0.2f, 1.0f, true, 0.21f},
        {"stops at the maximum", 0.95f, 1.0f, false, 1.0f},
        {"backwards stops at the minimum", 0.05f, -1.0f, false, 0.0f},
        {"three steps back", 0.5f, -3.0f, false, 0.2f},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Knob* knob = addKnob(c.start);
        listener.values.clear();
        hostHeard.edits.clear();
        // wheel() takes only a distance, so the pointer position and the Shift key have to be set
        // on the display beforehand.
        display->setInput(at(local(16, 16), {.shift = c.shift}));
        EXPECT_TRUE(editor->wheel(c.distance));
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-6f);
        expectValues(listener.values, {c.expected}, 1e-6f);
        EXPECT_TRUE(hostHeard.edits.empty());
        frame()->removeView(knob, true);
    }
    Knob* knob = addKnob(0.5f);
    knob->setMouseEnabled(false);
    display->setInput(at(local(16, 16), Released));
    EXPECT_FALSE(editor->wheel(1.0f));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
}

// Film strip ---------------------------------------------------------------------------------

TEST(AnimKnobStrip, TheFrameIsTheValueRoundedDownAndOnlyOneReachesTheLast) {
    // 63 frames have the indexes 0 to 62, and the offset is floor(value * 62) * 32. 0.5 gives
    // frame 31 at 992, and 0.999 gives 61.9, so frame 61 at 1952. The first boundary is 1/62 =
    // 0.0161, between 0.0159 and 0.0162. Values outside the range are held to the ends, and NaN
    // shows frame 0.
    auto* knob = new AnimKnob({0, 0, 32, 32}, nullptr, 0, 63, 32, nullptr, {5, 5});
    EXPECT_EQ(knob->getInsetValue(), 0);
    const std::pair<float, int> cases[] = {
        {0.0f, 0},     {0.5f, 992}, {0.999f, 1952}, {1.0f, 1984}, {0.0159f, 0},
        {0.0162f, 32}, {-0.25f, 0}, {1.5f, 1984},   {NAN, 0},
    };
    for (const auto& [value, offset] : cases) {
        knob->setValue(value);
        EXPECT_EQ(knob->frameOffset().h, 0) << value;
        EXPECT_EQ(knob->frameOffset().v, offset) << value;
    }
    // Strips that cannot be cut into frames show their top.
    auto* flat = new AnimKnob({0, 0, 32, 32}, nullptr, 0, 1, 32, nullptr, {0, 0});
    flat->setValue(0.7f);
    EXPECT_EQ(flat->frameOffset().v, 0);
    auto* thin = new AnimKnob({0, 0, 32, 32}, nullptr, 0, 10, 0, nullptr, {0, 0});
    thin->setValue(0.7f);
    EXPECT_EQ(thin->frameOffset().v, 0);
    knob->forget();
    flat->forget();
    thin->forget();
}

TEST_F(KnobTest, AnimKnobTracksAsAKnob) {
    auto* knob = add(new AnimKnob(KnobRect, &listener, KnobTag, 63, 32, nullptr, {0, 0}));
    // (17, 31) lies in the bottom gap on the maximum's side, so reaching 1 shows that the strip
    // knob reads the angle as a plain knob does.
    click(drag({local(17, 31)}, Left));
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
    EXPECT_EQ(hostHeard.edits, editsOf(KnobTag));
}

// Logarithmic mapping ------------------------------------------------------------------------

TEST(LogKnobMapping, BaseTwoOverTheUnitRange) {
    // For base 2 the internal value is log2(1 + x): 0.5 becomes 0.585, and 2^0.585 - 1 gives 0.5
    // back. The pointer and the drag work on the internal value, while getValue() returns the
    // external one.
    auto* knob = new LogKnob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0}, 2.0f);
    knob->setValue(0.5f);
    EXPECT_NEAR(knob->getInternalValue(), std::log2(1.5), 1e-6);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6f);
    // The pointer stands at about 58 % of its sweep.
    Point p;
    knob->valueToPoint(p);
    auto* plain = new Knob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0});
    plain->setValue(0.585f);
    Point q;
    plain->valueToPoint(q);
    EXPECT_EQ(p.h, q.h);
    EXPECT_EQ(p.v, q.v);
    // The ends map to themselves; values outside are held to the range.
    EXPECT_NEAR(knob->toInternal(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(knob->toInternal(1.0f), 1.0f, 1e-6f);
    knob->setValue(2.0f);
    EXPECT_NEAR(knob->getValue(), 1.0f, 1e-6f);
    knob->setValue(-1.0f);
    EXPECT_NEAR(knob->getValue(), 0.0f, 1e-6f);
    knob->setDefaultValue(0.25f);
    EXPECT_NEAR(knob->getDefaultValue(), 0.25f, 1e-6f);
    knob->setOldValue(0.75f);
    EXPECT_NEAR(knob->getOldValue(), 0.75f, 1e-6f);
    knob->forget();
    plain->forget();
}

// A base of 1 has the logarithm 0, which a mapping cannot divide by, so the constructor and
// setBase both put 2 in its place. Results are compared exactly because equal bases must run the
// same arithmetic.
TEST(LogKnobMapping, BasesOfOneOrLessAreTwo) {
    auto* two = new LogKnob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0}, 2.0f);
    auto* one = new LogKnob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0}, 1.0f);
    auto* changed = new LogKnob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0}, 10.0f);
    changed->setBase(0.5f);
    EXPECT_EQ(one->getBase(), 2.0f);
    EXPECT_EQ(changed->getBase(), 2.0f);
    for (float x : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_EQ(one->toInternal(x), two->toInternal(x)) << x;
        EXPECT_EQ(changed->toInternal(x), two->toInternal(x)) << x;
        EXPECT_EQ(changed->toExternal(x), two->toExternal(x)) << x;
    }
    two->forget();
    one->forget();
    changed->forget();
}

TEST(LogKnobMapping, ARangeOfItsOwnKeepsTheEndsAndInverts) {
    auto* knob = new LogKnob({0, 0, 32, 32}, nullptr, 0, nullptr, nullptr, {0, 0}, 10.0f);
    // The maximum goes first so that the range never runs backwards: 0 to 1, 0 to 20, 2 to 20.
    // Setting the minimum first would pass through 2 to 1.
    knob->setMax(20.0f);
    knob->setMin(2.0f);
    EXPECT_NEAR(knob->toInternal(2.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(knob->toInternal(20.0f), 20.0f, 1e-4f);
    for (float x : {2.0f, 3.0f, 7.5f, 19.0f}) {
        EXPECT_NEAR(knob->toExternal(knob->toInternal(x)), x, 1e-3f) << x;
    }
    // The angles follow the new range.
    knob->setValue(20.0f);
    Point p;
    knob->valueToPoint(p);
    EXPECT_EQ(p.h, 25);
    EXPECT_EQ(p.v, 25);
    knob->forget();
}

TEST_F(KnobTest, LogKnobTracksTheExponentAndResetsToTheStoredDefault) {
    setKnobMode(2);
    auto* knob = add(new LogKnob(KnobRect, &listener, KnobTag, nullptr, nullptr, {0, 0}, 2.0f));
    knob->setValue(0.0f);
    editor->idle();
    const Point p = local(16, 16);
    click(drag({p, {p.h + 100, p.v}}, Left));
    // Half the sweep is half the exponent range.
    EXPECT_NEAR(knob->getInternalValue(), 0.5f, 1e-5f);
    EXPECT_NEAR(knob->getValue(), std::sqrt(2.0f) - 1.0f, 1e-5f);
    expectValues(listener.changes(), {std::sqrt(2.0f) - 1.0f});

    knob->setDefaultValue(0.25f);
    // The reset must treat the default as an external value. Taken for an internal one, 0.25 would
    // read back as 2^0.25 - 1 = 0.189.
    click({at(p, LeftControl)});
    EXPECT_NEAR(knob->getValue(), 0.25f, 1e-5f);
}

} // namespace
} // namespace gravelmor::gui::test
