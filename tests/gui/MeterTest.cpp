// The meters' behaviour: the needle meter's geometry and its rise and fall per redraw, the LED
// meter's decay as the editor's idle redraws it over the clock, and how both reach the screen
// through the frame.
#include "SliderMeterArt.h"
#include "SliderMeterHarness.h"
#include "TestWindow.h"
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"
#include "gui/controls/MeterAnalog.h"
#include "gui/controls/MeterLED.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui {
namespace {

struct GeometryCase {
    int width;
    int height;
    float radius;
    Point pivot;
    float halfSweep;
    float needleLength;
};

// The arc passes through the top centre and the middle of the left edge.
const GeometryCase geometryCases[] = {
    // The panel's meter: 93^2 / 38 + 38 = 265.
    {186, 76, 132.5f, {92, 132}, 0.767502f, 112.625f},
    // 20^2 / 10 + 10 = 50.
    {40, 20, 25.0f, {19, 25}, 0.863313f, 21.25f},
    // Too flat for a half height: a finite geometry all the same (5^2 / 1 + 0 = 25).
    {10, 1, 12.5f, {4, 12}, 0.325729f, 10.625f},
};

TEST(MeterAnalogGeometry, PivotBelowTheControlOnTheCentreLine) {
    for (const GeometryCase& c : geometryCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        MeterAnalog meter({0, 0, c.width, c.height}, nullptr);
        EXPECT_FLOAT_EQ(meter.getRadius(), c.radius);
        EXPECT_EQ(meter.getPivot().h, c.pivot.h);
        EXPECT_EQ(meter.getPivot().v, c.pivot.v);
        EXPECT_NEAR(meter.getSweep() / 2, c.halfSweep, 1e-5);
        EXPECT_FLOAT_EQ(meter.getNeedleLength(), c.needleLength);
        EXPECT_FLOAT_EQ(meter.getValue(), float(c.width / 2)) << "until the first setValue";
        EXPECT_FLOAT_EQ(meter.getShownPosition(), 0.0f);
        EXPECT_FLOAT_EQ(meter.getRiseLimit(), 0.2f);
        EXPECT_FLOAT_EQ(meter.getFallLimit(), 0.05f);
    }
}

TEST(MeterAnalogValue, HeldToTheUnitRangeAndMarkedChanged) {
    MeterAnalog meter({0, 0, 186, 76}, nullptr);
    EXPECT_FALSE(meter.isChanged());
    for (auto [given, stored] : {std::pair{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}}) {
        meter.setValue(given);
        EXPECT_FLOAT_EQ(meter.getValue(), stored);
        EXPECT_TRUE(meter.isChanged());
    }
}

// Five redraws to rise across the scale, twenty to fall; a move within the limit is shown at
// once.
TEST(MeterAnalogValue, RisesAndFallsAtMostTheLimitPerRedraw) {
    MeterAnalog meter({0, 0, 186, 76}, nullptr);
    test::PaintTarget target(186, 76);
    DrawContext context(nullptr, target.device(), target.window());
    std::vector<float> rise;
    for (int i = 0; i < 5; ++i) {
        meter.setValue(1.5f);
        meter.draw(&context);
        rise.push_back(meter.getShownPosition());
    }
    const std::vector<float> expectedRise{0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (std::size_t i = 0; i < rise.size(); ++i) {
        EXPECT_FLOAT_EQ(rise[i], expectedRise[i]) << "redraw " << i + 1;
    }
    EXPECT_EQ(meter.getTip().h, 170) << "the right end of the arc";

    int redraws = 0;
    meter.setValue(0.0f);
    while (meter.getShownPosition() > 0.0f && redraws < 100) {
        meter.draw(&context);
        ++redraws;
        if (redraws < 20) {
            EXPECT_GT(meter.getShownPosition(), 0.0f) << "redraw " << redraws;
        }
    }
    EXPECT_EQ(redraws, 20);
    EXPECT_EQ(meter.getTip().h, 14) << "the left end of the arc";

    meter.setValue(0.15f);
    meter.draw(&context);
    EXPECT_FLOAT_EQ(meter.getShownPosition(), 0.15f);
    meter.setValue(0.12f);
    meter.draw(&context);
    EXPECT_FLOAT_EQ(meter.getShownPosition(), 0.12f);
}

TEST(MeterAnalogValue, UpdateDrawsOnlyAfterANewValue) {
    MeterAnalog meter({0, 0, 40, 20}, nullptr);
    meter.setNeedleColor(WhiteColor);
    test::PaintTarget target(40, 20);
    DrawContext context(nullptr, target.device(), target.window());
    meter.update(&context);
    EXPECT_EQ(target.paintedCount(), 0);
    meter.setValue(0.5f);
    meter.update(&context);
    EXPECT_FALSE(meter.isChanged());
    EXPECT_EQ(target.paintedCount(), 40 * 20);
    EXPECT_TRUE(meter.isDirty()) << "drawing does not mark it clean";
    test::PaintTarget again(40, 20);
    DrawContext second(nullptr, again.device(), again.window());
    meter.update(&second);
    EXPECT_EQ(again.paintedCount(), 0);
}

// Through the frame: the editor sets the level at each idle, and the needle climbs towards it
// one limit per update.
class MeterInFrame : public test::ControlHarness {};

TEST_F(MeterInFrame, NeedleClimbsOneLimitPerIdle) {
    auto* meter = add(new MeterAnalog({10, 20, 196, 96}, nullptr));
    meter->setNeedleColor(WhiteColor);
    // The first paint draws it once already, from 0 towards its initial value.
    paintOnce();
    EXPECT_EQ(meter->getTip().h, 42);
    const Point ends[] = {{75, 21}, {109, 21}, {142, 32}, {170, 51}, {170, 51}};
    for (const Point& tip : ends) {
        meter->setValue(1.0f);
        EXPECT_TRUE(frame->idle());
        EXPECT_EQ(meter->getTip().h, tip.h);
        EXPECT_EQ(meter->getTip().v, tip.v);
        EXPECT_EQ(pixel(10 + tip.h, 20 + tip.v), 0xFFFFFFu);
    }
}

// The LED meter falls by the decay at each redraw; redraws come from the editor's idle, which
// the tracking loops run through the throttled idle step, so the fall is paced by the clock.
class LedEditor : public editor::GuiEditor {
public:
    using GuiEditor::GuiEditor;
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ = new Frame({0, 0, 120, 40}, reinterpret_cast<platform::NativeWindow>(parent), this);
        Bitmap* on = new Bitmap(test::LedOnId);
        Bitmap* off = new Bitmap(test::LedOffId);
        meter = new MeterLED({10, 10, 110, 20}, on, off, 10, MeterLED::Horizontal);
        meter->setDecay(0.1f);
        on->forget();
        off->forget();
        frame_->addView(meter);
        return 1;
    }
    void close() override { destroyFrame(); }
    // The effect's level reaches the meter at every idle, as the panel feeds it.
    void idle() override {
        if (meter && frame_) {
            meter->setValue(level);
        }
        GuiEditor::idle();
    }

    MeterLED* meter = nullptr;
    float level = 1.0f;
};

TEST(MeterLedDecay, FallsOneStepPerRedrawPacedByTheIdleStep) {
    auto display = platform::headless::acquireHeadlessDisplay();
    const platform::NativeWindow host = display->addHostWindow({0, 0, 300, 200});
    host::testing::ProbeEffect effect;
    auto* editor = new LedEditor(&effect); // the effect owns it
    editor->open(reinterpret_cast<void*>(host));
    const platform::NativeWindow window = editor->getFrame()->getWindow()->handle();
    auto lit = [&] {
        int count = 0;
        for (int x = 10; x < 110; ++x) {
            count += display->image(window)->at(x, 15) == 0x00FF00u;
        }
        return count;
    };
    display->postPaint(window);
    display->pump();
    // The frame's first idle is a full draw (the frame starts dirty), the next one an update.
    editor->idle();
    editor->idle();
    EXPECT_EQ(lit(), 100);

    // The level drops to nothing; the meter comes down a tenth per redraw.
    editor->level = 0.0f;
    std::vector<int> shown;
    std::vector<std::uint32_t> when;
    for (int call = 0; call < 400 && (shown.empty() || shown.back() > 0); ++call) {
        editor->idleStep();
        if (lit() != (shown.empty() ? 100 : shown.back())) {
            shown.push_back(lit());
            when.push_back(display->tickCount());
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
    for (std::size_t i = 1; i < when.size(); ++i) {
        EXPECT_GE(when[i] - when[i - 1], 50u) << "one redraw per full idle step";
    }
    // A level at or above the falling one shows at once.
    editor->level = 0.46f;
    editor->idle();
    EXPECT_EQ(lit(), 50);
    editor->close();
}

// Without new levels a redraw does not move it: the decay works on what the editor feeds it.
TEST(MeterLedDecay, SuccessiveRedrawsShowTheFallingLevel) {
    Bitmap* on = new Bitmap(test::LedOnId);
    MeterLED meter({0, 0, 100, 10}, on, nullptr, 10, MeterLED::Horizontal);
    on->forget();
    meter.setDecay(0.1f);
    test::PaintTarget target(100, 10);
    DrawContext context(nullptr, target.device(), target.window());
    meter.setValue(1.0f);
    meter.draw(&context);
    std::vector<float> values;
    for (int i = 0; i < 4; ++i) {
        meter.setValue(0.0f);
        meter.draw(&context);
        values.push_back(meter.getValue());
    }
    const std::vector<float> expected{0.9f, 0.8f, 0.7f, 0.6f};
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(values[i], expected[i], 1e-6) << "redraw " << i + 1;
    }
    // Below the minimum the fall stops at the minimum.
    meter.setMin(0.65f);
    meter.setValue(0.0f);
    meter.draw(&context);
    EXPECT_FLOAT_EQ(meter.getValue(), 0.65f);
}

TEST(MeterLedDecay, WithoutAnOnBitmapNothingIsDrawnAndWithoutLedsNothingLights) {
    Bitmap* on = new Bitmap(test::LedOnId);
    Bitmap* off = new Bitmap(test::LedOffId);
    test::PaintTarget target(100, 10);
    DrawContext context(nullptr, target.device(), target.window());
    {
        MeterLED bare({0, 0, 100, 10}, nullptr, off, 10, MeterLED::Horizontal);
        bare.setValue(1.0f);
        bare.draw(&context);
        EXPECT_EQ(target.paintedCount(), 0);
    }
    for (int style : {MeterLED::Horizontal, MeterLED::Vertical}) {
        MeterLED none({0, 0, 100, 10}, on, off, 0, style);
        none.setValue(1.0f);
        none.draw(&context);
        for (int x = 0; x < 100; x += 9) {
            EXPECT_EQ(target.pixel(x, 5), toColorRef(test::LedOffColor)) << style << " " << x;
        }
    }
    EXPECT_EQ(on->getReferenceCount(), 1) << "the meters let go of their bitmaps";
    EXPECT_EQ(off->getReferenceCount(), 1);
    on->forget();
    off->forget();
}

} // namespace
} // namespace gravelmor::gui
