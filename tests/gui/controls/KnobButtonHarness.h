#pragma once

// An open editor on the headless display with one control in its frame, an effect whose host
// records the edit gestures and idles, and a listener that records every value it is told. The
// press goes through the frame's window as a click does; the tracking loop then reads the
// scripted input one step per button query.

#include "editor/GuiEditor.h"
#include "gui/Control.h"
#include "gui/Frame.h"
#include "host/ProbeEffect.h"
#include "platform/headless/Headless.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor::gui::test {

// What the host heard: begin and end of edits by parameter, and idles.
struct HostRecord {
    std::vector<std::string> edits;
    int idles = 0;
    std::function<void()> onIdle;
};
inline HostRecord* hostRecord = nullptr;

inline std::intptr_t recordingHost(host::EffectRecord*, std::int32_t opcode, std::int32_t index,
                                   std::intptr_t, void*, float) {
    if (!hostRecord) {
        return 0;
    }
    if (opcode == host::HostOpBeginEdit) {
        hostRecord->edits.push_back("begin " + std::to_string(index));
    } else if (opcode == host::HostOpEndEdit) {
        hostRecord->edits.push_back("end " + std::to_string(index));
    } else if (opcode == host::HostOpIdle) {
        ++hostRecord->idles;
        if (hostRecord->onIdle) {
            hostRecord->onIdle();
        }
    }
    return 1;
}

class RecordingListener : public ControlListener {
public:
    void valueChanged(DrawContext*, Control* control) override {
        values.push_back(control->getValue());
        if (drawsAtOnce) {
            control->setDirty(false); // as if drawn now: the next report is the next change
        }
    }
    bool drawsAtOnce = false;
    // The values with repeats in a row folded: a control stays dirty until it is drawn, so
    // how often one value is told depends on when the idle step drew it.
    std::vector<float> changes() const {
        std::vector<float> out;
        for (float v : values) {
            if (out.empty() || out.back() != v) {
                out.push_back(v);
            }
        }
        return out;
    }
    std::vector<float> values;
};

// The editor: a 300 x 200 frame holding whatever control the test adds.
class ControlEditor : public editor::GuiEditor {
public:
    using GuiEditor::GuiEditor;
    int open(void* parent) override {
        GuiEditor::open(parent);
        frame_ =
            new Frame({0, 0, 300, 200}, reinterpret_cast<platform::NativeWindow>(parent), this);
        return 1;
    }
    void close() override { destroyFrame(); }
};

inline void expectValues(const std::vector<float>& actual, const std::vector<float>& expected,
                         float tolerance = 1e-5f) {
    ASSERT_EQ(actual.size(), expected.size())
        << "values told: " << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
    }
}

class ControlHarness : public ::testing::Test {
protected:
    ControlHarness() {
        hostRecord = &hostHeard;
        host = display->addHostWindow({100, 50, 500, 400});
        editor = new ControlEditor(&effect); // the effect owns it
        editor->open(reinterpret_cast<void*>(host));
        display->setInput({});
        display->postPaint(window());
        display->pump();
        editor->idle(); // the frame's own first update is a full draw
    }
    ~ControlHarness() override {
        editor->close();
        hostRecord = nullptr;
    }

    Frame* frame() { return editor->getFrame(); }
    platform::NativeWindow window() { return frame()->getWindow()->handle(); }

    // Adds the control (the frame takes the reference) and draws it once, so that it starts clean.
    template <typename C> C* add(C* control) {
        frame()->addView(control);
        editor->idle();
        return control;
    }

    // An input step at a point of the frame's window.
    platform::headless::InputStep at(Point p, platform::InputState held) {
        const platform::DeviceRect r = frame()->getWindow()->screenRect();
        return {held, {r.left + p.h, r.top + p.v}};
    }

    // A click at the first step's point: the press query sees the first step, every pass of a
    // tracking loop the next one; the last step stays.
    void click(const std::vector<platform::headless::InputStep>& steps) {
        const platform::DeviceRect r = frame()->getWindow()->screenRect();
        display->setInput(steps.front());
        display->scriptInput(steps);
        display->postButtonPress(window(),
                                 {steps.front().cursor.x - r.left, steps.front().cursor.y - r.top});
        display->pump();
    }

    std::vector<std::string> editsOf(int tag) {
        return {"begin " + std::to_string(tag), "end " + std::to_string(tag)};
    }

    HostRecord hostHeard;
    std::shared_ptr<platform::headless::HeadlessDisplay> display =
        platform::headless::acquireHeadlessDisplay();
    platform::NativeWindow host = 0;
    host::testing::ProbeEffect effect{&recordingHost};
    ControlEditor* editor = nullptr;
    RecordingListener listener;
};

constexpr platform::InputState Left{.left = true};
constexpr platform::InputState LeftShift{.left = true, .shift = true};
constexpr platform::InputState LeftControl{.left = true, .control = true};
constexpr platform::InputState LeftAlt{.left = true, .alt = true};
constexpr platform::InputState Released{};

} // namespace gravelmor::gui::test
