#pragma once

// A frame on the headless display for the tracking and modality tests: its window at (100, 50)
// on the screen inside a host window, an editor that counts idle steps and may run something in
// them, a listener that records every value it is told, and the host's begin and end of edits.
#include "gui/Control.h"
#include "gui/Frame.h"
#include "host/ProbeEffect.h"
#include "platform/headless/Headless.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui::test {

inline std::vector<std::string>* hostCalls = nullptr;

inline std::intptr_t recordingHost(host::EffectRecord*, std::int32_t opcode, std::int32_t index,
                                   std::intptr_t, void*, float) {
    if (hostCalls && opcode == host::HostOpBeginEdit) {
        hostCalls->push_back("begin " + std::to_string(index));
    } else if (hostCalls && opcode == host::HostOpEndEdit) {
        hostCalls->push_back("end " + std::to_string(index));
    }
    return 1;
}

// Where the frame's window is on the screen.
inline constexpr int ScreenX = 100;
inline constexpr int ScreenY = 50;

// Input at a point of the frame's window.
inline platform::headless::InputStep at(int x, int y, platform::InputState state) {
    return {state, {ScreenX + x, ScreenY + y}};
}
inline platform::headless::InputStep held(int x, int y, bool shift = false) {
    return at(x, y, {.left = true, .shift = shift});
}
inline platform::headless::InputStep released(int x, int y) {
    return at(x, y, {});
}

class CountingEditor : public FrameEditor {
public:
    void idleStep() override {
        ++steps;
        if (onStep) {
            onStep(steps);
        }
    }
    int parameterForTag(int tag) override { return tag; }
    // Told to the effect's host, as an editor does.
    void beginEdit(int index) override { effect->beginEdit(index); }
    void endEdit(int index) override { effect->endEdit(index); }

    int steps = 0;
    std::function<void(int)> onStep;
    host::AudioEffectExt* effect = nullptr;
};

class RecordingListener : public ControlListener {
public:
    void valueChanged(DrawContext* context, Control* control) override {
        EXPECT_NE(context, nullptr);
        values.push_back(control->getValue());
    }
    std::vector<float> values;
};

class ControlHarness : public ::testing::Test {
protected:
    ControlHarness() {
        hostCalls = &hostLog;
        editor.effect = &effect;
        hostWindow = display->addHostWindow({ScreenX, ScreenY, ScreenX + 300, ScreenY + 200});
        frame = new Frame({0, 0, 200, 150}, hostWindow, &editor);
    }
    ~ControlHarness() override {
        frame->forget();
        hostCalls = nullptr;
    }

    template <typename V> V* add(V* view) {
        frame->addView(view);
        return view;
    }
    platform::NativeWindow window() { return frame->getWindow()->handle(); }
    // The window's pixels as 0xRRGGBB.
    std::uint32_t pixel(int x, int y) { return display->image(window())->at(x, y); }
    static std::uint32_t rgb(Color c) {
        return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
    }
    // A press at the first step's point, delivered as the window system does; the press reads
    // the first step, every pass of a tracking loop one more. Steps left over from an earlier
    // press (one that no view read) are dropped first.
    void press(const std::vector<platform::headless::InputStep>& steps) {
        display->setInput({});
        display->scriptInput(steps);
        const platform::DevicePoint screen = steps.front().cursor;
        display->postButtonPress(window(), {screen.x - ScreenX, screen.y - ScreenY});
        display->pump();
    }
    void paintOnce() {
        display->postPaint(window());
        display->pump();
    }

    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    std::vector<std::string> hostLog;
    host::testing::ProbeEffect effect{&recordingHost};
    CountingEditor editor;
    RecordingListener listener;
    platform::NativeWindow hostWindow = 0;
    Frame* frame = nullptr;
};

} // namespace gravelmor::gui::test
