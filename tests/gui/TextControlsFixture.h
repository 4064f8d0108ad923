#pragma once

// A frame on the headless display with an editor whose idle step a test can watch and steer,
// and a listener that records what it hears: the ground the text controls' tests stand on.
#include "gui/Control.h"
#include "gui/Frame.h"
#include "platform/headless/Headless.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace gravelmor::gui::test {

class StubEditor : public FrameEditor {
public:
    void idleStep() override {
        ++idleSteps;
        if (onIdle) {
            onIdle();
        }
    }
    int parameterForTag(int) override { return -1; }
    void beginEdit(int) override {}
    void endEdit(int) override {}

    int idleSteps = 0;
    std::function<void()> onIdle;
};

struct Heard {
    Control* control;
    float value;
    bool withContext;
};

class RecordingListener : public ControlListener {
public:
    void valueChanged(DrawContext* context, Control* control) override {
        heard.push_back({control, control->getValue(), context != nullptr});
    }
    std::vector<Heard> heard;
};

// A view that records the messages sent to it.
class NotifiedView : public View {
public:
    explicit NotifiedView(const Rect& size) : View(size) {}
    void notify(View* sender, const char* message) override {
        messages.push_back({sender, message});
    }
    std::vector<std::pair<View*, std::string>> messages;
};

class TextControlsTest : public ::testing::Test {
protected:
    // The host window sits at (100, 50) on the screen; the frame fills its top-left corner.
    static constexpr int ScreenX = 100;
    static constexpr int ScreenY = 50;

    void SetUp() override {
        host = display->addHostWindow({ScreenX, ScreenY, ScreenX + 400, ScreenY + 300}, 0, "Host");
        display->setTickCount(10000);
        frame = new Frame({0, 0, 200, 150}, host, &editor);
        ASSERT_NE(frame->getWindow(), nullptr);
    }
    void TearDown() override {
        if (frame) {
            frame->forget();
        }
    }

    template <typename V> V* add(V* view) {
        frame->addView(view);
        return view;
    }
    platform::NativeWindow window() { return frame->getWindow()->handle(); }
    platform::raster::Image& image() { return *display->image(window()); }
    // 0x00RRGGBB, as the window's image holds it.
    static std::uint32_t rgb(Color c) {
        return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
    }
    std::uint32_t pixel(int x, int y) { return image().at(x, y); }

    static platform::DevicePoint screen(int x, int y) { return {ScreenX + x, ScreenY + y}; }
    // A press at the frame point, delivered through the frame's mouse routing.
    void press(int x, int y, platform::InputState state = {.left = true}) {
        display->setInput({state, screen(x, y)});
        display->postButtonPress(window(), {x, y});
        display->pump();
    }
    // A press at the frame point of the first step, then the steps: every read of the buttons
    // moves to the next one (the first read sees the press itself).
    void pressThen(const std::vector<platform::headless::InputStep>& steps) {
        display->setInput(steps.front());
        display->scriptInput(steps);
        const platform::DevicePoint at = steps.front().cursor;
        display->postButtonPress(window(), {at.x - ScreenX, at.y - ScreenY});
        display->pump();
    }

    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    StubEditor editor;
    RecordingListener listener;
    platform::NativeWindow host = 0;
    Frame* frame = nullptr;
};

} // namespace gravelmor::gui::test
