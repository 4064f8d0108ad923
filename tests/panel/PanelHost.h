#pragma once

// The effect built through its module entry, in this process, with kyxhost's recording host on
// the other side of the record: the test dispatches opcodes as a host does and reads every host
// call the effect and its panel made, while it scripts the headless display the panel runs on.

#include "effect/GravelmorEffect.h"
#include "gui/DrawContext.h"
#include "gui/Frame.h"
#include "host/EffectEntry.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "panel/GravelmorEditor.h"
#include "platform/headless/Headless.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gravelmor::panel::test {

class PanelHost {
public:
    static constexpr int ScreenX = 100;
    static constexpr int ScreenY = 60;

    PanelHost() {
        kyxhost::HostCallbackRecorder::setPending(&host);
        record =
            host::createEffectRecord<GravelmorEffect>(kyxhost::HostCallbackRecorder::callback());
        kyxhost::HostCallbackRecorder::setPending(nullptr);
        if (record) {
            kyxhost::HostCallbackRecorder::bind(record, &host);
        }
        parentWindow = screen->addHostWindow({ScreenX, ScreenY, ScreenX + 400, ScreenY + 300});
        screen->setInput({});
    }
    ~PanelHost() {
        if (record) {
            dispatch(host::OpClose);
            kyxhost::HostCallbackRecorder::unbind(record);
        }
    }
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    GravelmorEffect* effect() {
        return static_cast<GravelmorEffect*>(host::AudioEffectBase::fromRecord(record));
    }
    GravelmorEditor* editor() { return static_cast<GravelmorEditor*>(effect()->editor()); }
    gui::Frame* frame() { return editor()->getFrame(); }
    platform::NativeWindow window() { return frame()->getWindow()->handle(); }

    // Tells the editor the host window's scale, as a host on a high-density screen does before
    // it asks for the rectangle; later presses are placed in the window's device pixels.
    bool setScale(float s) {
        const bool taken = dispatch(host::OpVendorMessage, host::ScaleMessageIndex,
                                    host::ScaleMessageValue, nullptr, s) == 1;
        if (taken) {
            scale = s;
        }
        return taken;
    }
    // The width and height of the rectangle the host reads.
    std::pair<int, int> rectSize() {
        host::Rect16* rect = nullptr;
        dispatch(host::OpEditorGetRect, 0, 0, &rect);
        EXPECT_NE(rect, nullptr);
        return rect ? std::pair(rect->right - rect->left, rect->bottom - rect->top)
                    : std::pair(0, 0);
    }
    // The device pixel in the middle of a panel pixel, relative to the window.
    int device(int panel) const { return int(panel * scale + scale / 2); }

    // Opens the panel in the host window and lets its first paint happen, as a host does.
    void open() {
        dispatch(host::OpEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow));
        screen->postPaint(window());
        screen->pump();
        idle();
    }
    void idle() { dispatch(host::OpEditorIdle); }
    void close() { dispatch(host::OpEditorClose); }

    // A press at a panel point, then the scripted steps (panel coordinates) with the buttons
    // held, then the release.
    void drag(gui::Point from, const std::vector<gui::Point>& path, bool shift = false) {
        std::vector<platform::headless::InputStep> steps;
        auto step = [&](bool left, gui::Point p) {
            platform::headless::InputStep s;
            s.state.left = left;
            s.state.shift = shift;
            s.cursor = {ScreenX + device(p.h), ScreenY + device(p.v)};
            steps.push_back(s);
        };
        step(true, from);
        for (gui::Point p : path) {
            step(true, p);
        }
        step(false, path.empty() ? from : path.back());
        // What a previous gesture left unread goes.
        screen->setInput(steps.back());
        screen->scriptInput(steps);
        screen->postButtonPress(window(), {device(from.h), device(from.v)});
        screen->pump();
    }
    void click(gui::Point at) { drag(at, {}); }

    // Runs the work with a drawing context over the panel's window.
    template <typename Work> void withContext(Work work) {
        platform::Window* w = frame()->getWindow();
        platform::Device* device = w->acquireDevice();
        {
            gui::DrawContext context(frame(), device, w);
            work(&context);
        }
        w->releaseDevice(device);
    }

    // The host calls of one opcode as "index" texts, in order.
    std::vector<int> indicesOf(std::int32_t opcode) const {
        std::vector<int> out;
        for (const auto& call : host.callsOf(opcode)) {
            out.push_back(call.index);
        }
        return out;
    }
    // Begin and end edits as "begin 3" and "end 3", in order.
    std::vector<std::string> edits() const {
        std::vector<std::string> out;
        for (const auto& call : host.calls()) {
            if (call.opcode == host::HostOpBeginEdit) {
                out.push_back("begin " + std::to_string(call.index));
            } else if (call.opcode == host::HostOpEndEdit) {
                out.push_back("end " + std::to_string(call.index));
            }
        }
        return out;
    }

    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    kyxhost::HostCallbackRecorder host;
    host::EffectRecord* record = nullptr;
    platform::NativeWindow parentWindow = 0;
    float scale = 1.0f;
};

} // namespace gravelmor::panel::test
