// Sliders driven through the frame with scripted input: the press, the tracking loop's passes,
// the listener's values, the host's begin and end of the edit, and how the loop ends.
#include "gui/controls/Slider.h"

#include "SliderMeterArt.h"
#include "SliderMeterHarness.h"
#include "editor/GuiEditor.h"
#include "gui/Bitmap.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui {
namespace {

using platform::headless::InputStep;
using test::at;
using test::held;
using test::released;

constexpr int Tag = 7;

class SliderTest : public test::ControlHarness {
protected:
    ~SliderTest() override { handle->forget(); }

    // 120 x 20 at (10, 60), track 100 from x = 10; or 20 x 110 at (10, 20), track 100 from y = 20.
    Slider* horizontal(int style, float value, bool freeClick = true) {
        return place(new HorizontalSlider({10, 60, 130, 80}, &listener, Tag, 10, 110, handle,
                                          nullptr, {}, style),
                     value, freeClick);
    }
    Slider* vertical(int style, float value, bool freeClick = true) {
        return place(new VerticalSlider({10, 20, 30, 130}, &listener, Tag, 20, 120, handle, nullptr,
                                        {}, style),
                     value, freeClick);
    }
    Slider* place(Slider* slider, float value, bool freeClick) {
        add(slider);
        slider->setFreeClick(freeClick);
        slider->setValue(value);
        slider->setDirty(false);
        return slider;
    }
    std::vector<std::string> edit() const {
        return {"begin " + std::to_string(Tag), "end " + std::to_string(Tag)};
    }
    void expectValues(const std::vector<float>& expected) {
        ASSERT_EQ(listener.values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_FLOAT_EQ(listener.values[i], expected[i]) << "value " << i;
        }
    }

    Bitmap* handle = new Bitmap(test::HandleId);
};

struct DragCase {
    const char* name;
    bool horizontal;
    int style;
    bool freeClick;
    float start;
    std::vector<InputStep> steps; // the press, then one per pass; the last releases
    std::vector<float> told;
};

// Each pass reads the buttons of its step and places the handle at the cursor read in the pass
// before (the press point first); the idle step redraws, so the listener hears each new value
// once. Horizontal: the free click's base is x = 10 + 10 / 2 - 1 = 14;
// vertical: y = 20 + 4 = 24.
const DragCase dragCases[] = {
    {"free click centres the handle on the cursor",
     true,
     LeftStyle,
     true,
     0.0f,
     {held(50, 70), held(50, 70), released(50, 70)},
     {0.36f}},
    {"drag follows the cursor",
     true,
     LeftStyle,
     true,
     0.0f,
     {held(50, 70), held(60, 70), held(60, 70), released(60, 70)},
     {0.36f, 0.46f}},
    {"past either end the value is held to the range",
     true,
     LeftStyle,
     true,
     0.5f,
     {held(64, 70), held(300, 70), held(-40, 70), held(-40, 70), released(0, 0)},
     {1.0f, 0.0f}},
    {"right style runs from the right",
     true,
     RightStyle,
     true,
     0.0f,
     {held(50, 70), held(50, 70), released(50, 70)},
     {0.64f}},
    {"no end named: the handle still follows the cursor",
     true,
     0,
     true,
     0.0f,
     {held(50, 70), held(50, 70), released(50, 70)},
     {0.64f}},
    {"handle keeps its grip point",
     true,
     LeftStyle,
     false,
     0.5f,
     {held(65, 70), held(75, 70), held(75, 70), released(75, 70)},
     {0.6f}},
    {"the handle's edges count as on it",
     true,
     LeftStyle,
     false,
     0.5f,
     {held(70, 70), held(60, 70), held(60, 70), released(60, 70)},
     {0.4f}},
    {"a press beside the handle does nothing",
     true,
     LeftStyle,
     false,
     0.5f,
     {held(40, 70), held(90, 70), released(90, 70)},
     {}},
    {"Shift from the start moves a tenth as fast",
     true,
     LeftStyle,
     true,
     0.5f,
     {at(64, 70, {.left = true, .shift = true}), held(64, 70, true), held(114, 70, true),
      held(114, 70, true), released(114, 70)},
     {0.55f}},
    {"Shift pressed mid-drag anchors at the value it finds",
     true,
     LeftStyle,
     true,
     0.5f,
     {held(64, 70), held(74, 70), held(74, 70), held(74, 70, true), held(124, 70, true),
      held(124, 70, true), held(124, 70), released(124, 70)},
     {0.6f, 0.65f, 1.0f}},
    {"vertical, bottom style",
     false,
     BottomStyle,
     true,
     0.0f,
     {held(15, 74), held(15, 49), held(15, 49), released(15, 49)},
     {0.5f, 0.75f}},
    {"vertical, top style",
     false,
     TopStyle,
     true,
     0.0f,
     {held(15, 49), held(15, 49), released(15, 49)},
     {0.25f}},
};

TEST_F(SliderTest, DragsSetTheValueFromTheCursor) {
    editor.onStep = [this](int) { frame->idle(); };
    for (const DragCase& c : dragCases) {
        SCOPED_TRACE(c.name);
        Slider* slider = c.horizontal ? horizontal(c.style, c.start, c.freeClick)
                                      : vertical(c.style, c.start, c.freeClick);
        paintOnce();
        press(c.steps);
        expectValues(c.told);
        const bool handled = c.steps.size() - 2 == std::size_t(editor.steps);
        if (c.told.empty() && editor.steps == 0) {
            EXPECT_TRUE(hostLog.empty()) << "no edit without a grip";
            EXPECT_FLOAT_EQ(slider->getValue(), c.start);
        } else {
            EXPECT_TRUE(handled) << "one idle step per pass, got " << editor.steps;
            EXPECT_EQ(hostLog, edit());
            EXPECT_EQ(display->pendingInputSteps(), 0u);
        }
        frame->removeView(slider, true);
        listener.values.clear();
        hostLog.clear();
        editor.steps = 0;
        display->setInput({});
    }
}

// The value and the drawing agree: after a free click the handle is under the cursor, also
// when the style names neither end.
TEST_F(SliderTest, HandleIsDrawnUnderTheCursorAfterAClick) {
    for (int style : {LeftStyle, RightStyle, 0}) {
        SCOPED_TRACE(style);
        Slider* slider = horizontal(style, 0.0f);
        press({held(50, 70), held(50, 70), released(50, 70)});
        paintOnce();
        EXPECT_EQ(pixel(46 + 1, 65), rgb(test::HandleColor));
        EXPECT_EQ(pixel(55, 69), rgb(test::HandleColor));
        EXPECT_NE(pixel(45, 65), rgb(test::HandleColor));
        EXPECT_NE(pixel(56, 65), rgb(test::HandleColor));
        frame->removeView(slider, true);
    }
}

TEST_F(SliderTest, ControlClickRestoresTheDefaultWithoutAnEdit) {
    Slider* slider = horizontal(LeftStyle, 0.3f);
    press({at(20, 70, {.left = true, .control = true}), released(20, 70)});
    expectValues({0.5f});
    EXPECT_TRUE(hostLog.empty());
    EXPECT_EQ(editor.steps, 0);

    // Already at the default: nothing to tell.
    slider->setDirty(false);
    press({at(20, 70, {.left = true, .control = true}), released(20, 70)});
    expectValues({0.5f});

    // With another modifier as well it is an ordinary drag.
    press({at(50, 70, {.left = true, .shift = true, .control = true}),
           at(50, 70, {.left = true, .shift = true, .control = true}), released(50, 70)});
    EXPECT_EQ(hostLog, edit());
}

TEST_F(SliderTest, NothingWithoutTheLeftButtonOrWhenMouseDisabled) {
    Slider* slider = horizontal(LeftStyle, 0.5f);
    press({at(50, 70, {.right = true}), held(50, 70), released(50, 70)});
    slider->setMouseEnabled(false);
    Point where{50, 70};
    display->scriptInput({held(50, 70), held(50, 70), released(50, 70)});
    platform::Device* device = frame->getWindow()->acquireDevice();
    {
        DrawContext context(frame, device, frame->getWindow());
        slider->mouse(&context, where);
    }
    frame->getWindow()->releaseDevice(device);
    EXPECT_TRUE(listener.values.empty());
    EXPECT_TRUE(hostLog.empty());
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
}

// The loop ends when the window goes away under it, though the button is still down; the edit
// is still closed at the host.
TEST_F(SliderTest, LoopEndsWhenTheWindowIsDestroyed) {
    horizontal(LeftStyle, 0.0f);
    editor.onStep = [this](int step) {
        if (step == 2) {
            display->postDestroy(hostWindow);
            display->pump();
        }
    };
    std::vector<InputStep> steps(12, held(50, 70));
    press(steps);
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(editor.steps, 2);
    EXPECT_EQ(hostLog, edit());
    EXPECT_EQ(display->pendingInputSteps(), 8u) << "the press and three passes read";
}

TEST_F(SliderTest, EveryPassRunsOneIdleStepAndTheWindowKeepsPainting) {
    Slider* slider = horizontal(LeftStyle, 0.0f);
    paintOnce();
    // The editor's idle step updates dirty views as the real one does.
    editor.onStep = [this](int) { frame->idle(); };
    press({held(20, 70), held(40, 70), held(60, 70), held(80, 70), held(80, 70), released(80, 70)});
    EXPECT_EQ(editor.steps, 4);
    EXPECT_FALSE(slider->isDirty());
    // Drawn at the value of the last pass: x = 80 puts the handle's left edge at 10 + 66.
    EXPECT_EQ(pixel(76 + 1, 65), rgb(test::HandleColor));
    EXPECT_NE(pixel(75, 65), rgb(test::HandleColor));
}

struct WheelCase {
    float start;
    float distance;
    bool shift;
    float end;
};

const WheelCase wheelCases[] = {
    {0.5f, 1.0f, false, 0.6f},   {0.5f, 1.0f, true, 0.51f},  {0.95f, 1.0f, false, 1.0f},
    {0.05f, -1.0f, false, 0.0f}, {0.5f, -2.0f, false, 0.3f},
};

// The wheel reaches the slider under the cursor through the frame; no edit is announced.
TEST_F(SliderTest, WheelStepsByTheIncrement) {
    Slider* slider = horizontal(LeftStyle, 0.0f);
    for (const WheelCase& c : wheelCases) {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.distance));
        slider->setValue(c.start);
        slider->setDirty(false);
        listener.values.clear();
        display->setInput(at(50, 70, {.shift = c.shift}));
        EXPECT_TRUE(frame->onWheel(nullptr, {0, 0}, c.distance));
        EXPECT_FLOAT_EQ(slider->getValue(), c.end);
        expectValues({c.end});
    }
    EXPECT_TRUE(hostLog.empty());
    slider->setMouseEnabled(false);
    EXPECT_FALSE(frame->onWheel(nullptr, {0, 0}, 1.0f));
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
}

TEST_F(SliderTest, HandleOffsetSetsTheDrawnBounds) {
    auto* slider = new HorizontalSlider({10, 60, 130, 80}, &listener, Tag, 15, 115, handle, nullptr,
                                        {}, LeftStyle);
    EXPECT_EQ(slider->getMinPosition(), 5);
    EXPECT_EQ(slider->getTrackLength(), 100);
    EXPECT_EQ(slider->getClampMin(), 5);
    EXPECT_EQ(slider->getClampMax(), 5 + 100 + 10);
    slider->setOffsetHandle({3, 4});
    EXPECT_EQ(slider->getClampMin(), 8);
    EXPECT_EQ(slider->getClampMax(), 8 + 100 + 10);
    EXPECT_FLOAT_EQ(slider->getZoomFactor(), 10.0f);
    EXPECT_TRUE(slider->getFreeClick());

    // The vertical one measures from the top.
    auto* upright = new VerticalSlider({10, 20, 30, 130}, &listener, Tag, 25, 125, nullptr, nullptr,
                                       {}, TopStyle);
    EXPECT_EQ(upright->getMinPosition(), 5);
    EXPECT_EQ(upright->getStyle(), TopStyle | VerticalStyle);
    EXPECT_EQ(upright->getClampMax(), 5 + 100 + 1) << "a 1 x 1 handle without a bitmap";
    slider->forget();
    upright->forget();
}

TEST_F(SliderTest, SetHandleKeepsOneReferenceAndItsSize) {
    auto* slider = new HorizontalSlider({10, 60, 130, 80}, &listener, Tag, 10, 110, handle, nullptr,
                                        {}, LeftStyle);
    EXPECT_EQ(handle->getReferenceCount(), 2);
    slider->setHandle(handle);
    EXPECT_EQ(handle->getReferenceCount(), 2) << "setting the same handle again";
    Bitmap* other = new Bitmap(test::LedOnId);
    slider->setHandle(other);
    EXPECT_EQ(handle->getReferenceCount(), 1);
    EXPECT_EQ(other->getReferenceCount(), 2);
    EXPECT_EQ(slider->getHandle(), other);
    // A 100 x 10 handle: the wider bounds come with the next handle offset.
    slider->setOffsetHandle({0, 0});
    EXPECT_EQ(slider->getClampMax(), 0 + 100 + 100);
    slider->setHandle(nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1);
    slider->setOffsetHandle({0, 0});
    EXPECT_EQ(slider->getClampMax(), 200) << "the previous size stays";
    other->forget();
    slider->forget();
    EXPECT_EQ(handle->getReferenceCount(), 1);
}

// With the real editor: the idle step serves a paint that falls due while the button is held,
// and the host hears the edit begin and end for the slider's parameter.
class SliderEditor : public editor::GuiEditor {
public:
    using GuiEditor::GuiEditor;
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ =
            new Frame({0, 0, 200, 150}, reinterpret_cast<platform::NativeWindow>(parent), this);
        Bitmap* handle = new Bitmap(test::HandleId);
        slider = new HorizontalSlider({10, 60, 130, 80}, &listener, Tag, 10, 110, handle, nullptr,
                                      {}, LeftStyle);
        handle->forget();
        frame_->addView(slider);
        return 1;
    }
    void close() override { destroyFrame(); }

    // Records how many paints the display had delivered at each value the slider reports.
    class PaintWatch : public ControlListener {
    public:
        void valueChanged(DrawContext*, Control*) override {
            paints.push_back(display->deliveredPaints());
        }
        platform::headless::HeadlessDisplay* display = nullptr;
        std::vector<int> paints;
    };
    PaintWatch listener;
    Slider* slider = nullptr;
};

TEST(SliderWithEditor, WindowKeepsPaintingWhileTheButtonIsHeld) {
    auto display = platform::headless::acquireHeadlessDisplay();
    std::vector<std::string> calls;
    test::hostCalls = &calls;
    {
        host::testing::ProbeEffect effect{&test::recordingHost};
        auto* editor = new SliderEditor(&effect); // the effect owns it
        editor->listener.display = display.get();
        const platform::NativeWindow host =
            display->addHostWindow({test::ScreenX, test::ScreenY, 400, 300});
        editor->open(reinterpret_cast<void*>(host));
        const platform::NativeWindow window = editor->getFrame()->getWindow()->handle();
        display->postPaint(window);
        display->pump();

        // Forty passes along the track; each idle step sleeps 4 ms of the clock.
        std::vector<InputStep> steps{held(20, 70)};
        for (int i = 0; i < 40; ++i) {
            steps.push_back(held(20 + 2 * i, 70));
        }
        steps.push_back(released(98, 70));
        display->setInput({});
        display->scriptInput(steps);
        // Part of the window is uncovered just as the press arrives.
        editor->getFrame()->getWindow()->invalidate({0, 0, 50, 50});
        display->postButtonPress(window, {20, 70});
        display->pump();

        ASSERT_GE(editor->listener.paints.size(), 2u);
        EXPECT_GT(editor->listener.paints.back(), editor->listener.paints.front())
            << "the pending paint was served inside the loop";
        EXPECT_EQ(calls, (std::vector<std::string>{"begin 7", "end 7"}));
        EXPECT_GE(display->sleptMilliseconds(), 4u * 30u) << "the idle step ran every pass";
        editor->close();
    }
    test::hostCalls = nullptr;
}

} // namespace
} // namespace gravelmor::gui
