#pragma once

// The layout-driven module's effect built through a module entry in the test process, with its
// encrypted layout document and the bitmaps the test program embeds, hosted through its record
// by a recording host, its panel opened in a host window of the headless display.
#include "effect/GravelmorLayoutEffect.h"
#include "framework/ParameterStore.h"
#include "gui/Frame.h"
#include "host/EffectEntry.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "layout/ControlRecord.h"
#include "layout/IntegratorKey.h"
#include "platform/headless/Headless.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace gravelmor::testing {

class LayoutModuleEffect : public GravelmorLayoutEffect {
public:
    explicit LayoutModuleEffect(host::HostCallback callback)
        : GravelmorLayoutEffect(callback, layout::integratorLayoutKey()) {}
};

class LayoutModuleFixture : public ::testing::Test {
protected:
    // Where the host window is on the screen.
    static constexpr int ScreenX = 100;
    static constexpr int ScreenY = 60;

    LayoutModuleFixture() {
        kyxhost::HostCallbackRecorder::setPending(&host);
        record =
            host::createEffectRecord<LayoutModuleEffect>(kyxhost::HostCallbackRecorder::callback());
        kyxhost::HostCallbackRecorder::setPending(nullptr);
        if (record) {
            kyxhost::HostCallbackRecorder::bind(record, &host);
        }
        parentWindow = screen->addHostWindow({ScreenX, ScreenY, ScreenX + 400, ScreenY + 300});
        screen->setInput({});
    }
    ~LayoutModuleFixture() override {
        if (record) {
            dispatch(host::OpClose);
            kyxhost::HostCallbackRecorder::unbind(record);
        }
    }

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    GravelmorLayoutEffect* effect() {
        return static_cast<GravelmorLayoutEffect*>(host::AudioEffectBase::fromRecord(record));
    }
    GravelmorLayoutEditor* editor() {
        return static_cast<GravelmorLayoutEditor*>(effect()->editor());
    }
    ParameterStore& store() { return *effect()->parameters(); }
    gui::Frame* frame() { return editor()->getFrame(); }
    // Opens the panel and lets it paint once and idle.
    void open() {
        dispatch(host::OpEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow));
        screen->postPaint(frame()->getWindow()->handle());
        screen->pump();
        dispatch(host::OpEditorIdle);
    }
    // The record of the control with that name.
    int recordNamed(const char* name) {
        for (int i = 0; i < editor()->recordCount(); ++i) {
            if (std::strcmp(editor()->record(i)->name, name) == 0) {
                return i;
            }
        }
        ADD_FAILURE() << "no control " << name;
        return -1;
    }
    gui::Control* controlNamed(const char* name) { return editor()->control(recordNamed(name)); }

    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    kyxhost::HostCallbackRecorder host;
    host::EffectRecord* record = nullptr;
    platform::NativeWindow parentWindow = 0;
};

} // namespace gravelmor::testing
