// A host that automates every parameter from its own thread while the window thread idles and
// paints the layout-driven panel: the handover of the values is the only thing the two threads
// share. Built for the ThreadSanitizer preset too.
#include "effect/GravelmorLayoutEffect.h"
#include "framework/ParameterStore.h"
#include "gui/Frame.h"
#include "host/EffectEntry.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "layout/ControlRecord.h"
#include "layout/IntegratorKey.h"
#include "platform/headless/Headless.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace gravelmor {
namespace {

class ModuleEffect : public GravelmorLayoutEffect {
public:
    explicit ModuleEffect(host::HostCallback callback)
        : GravelmorLayoutEffect(callback, layout::integratorLayoutKey()) {}
};

class LayoutConcurrency : public ::testing::Test {
protected:
    LayoutConcurrency() {
        kyxhost::HostCallbackRecorder::setPending(&host);
        record = host::createEffectRecord<ModuleEffect>(kyxhost::HostCallbackRecorder::callback());
        kyxhost::HostCallbackRecorder::setPending(nullptr);
        if (record) {
            kyxhost::HostCallbackRecorder::bind(record, &host);
        }
        parentWindow = screen->addHostWindow({100, 60, 500, 360});
        screen->setInput({});
    }
    ~LayoutConcurrency() override {
        if (record) {
            dispatch(host::OpClose);
            kyxhost::HostCallbackRecorder::unbind(record);
        }
    }
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr) {
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }
    layout::LayoutEditor* editor() {
        auto* effect =
            static_cast<GravelmorLayoutEffect*>(host::AudioEffectBase::fromRecord(record));
        return static_cast<layout::LayoutEditor*>(effect->editor());
    }
    void open() {
        dispatch(host::OpEditorOpen, 0, 0, reinterpret_cast<void*>(parentWindow));
        screen->postPaint(editor()->getFrame()->getWindow()->handle());
        screen->pump();
        dispatch(host::OpEditorIdle);
    }
    gui::Control* controlNamed(const char* name) {
        for (int i = 0; i < editor()->recordCount(); ++i) {
            if (std::strcmp(editor()->record(i)->name, name) == 0) {
                return editor()->control(i);
            }
        }
        ADD_FAILURE() << "no control " << name;
        return nullptr;
    }

    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    kyxhost::HostCallbackRecorder host;
    host::EffectRecord* record = nullptr;
    platform::NativeWindow parentWindow = 0;
};

TEST_F(LayoutConcurrency, AutomationFromAnotherThreadWhileThePanelDraws) {
    ASSERT_NE(record, nullptr);
    open();
    std::atomic<bool> done{false};
    constexpr int Rounds = 400;
    std::thread automation([&] {
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 8; ++i) {
                record->setParameter(record, i, float((round * 8 + i) % 101) / 100.0f);
            }
            if (round % 50 == 0) {
                dispatch(host::OpSetProgram, 0, (round / 50) % 8);
            }
        }
        // The last word on each parameter.
        for (int i = 0; i < 8; ++i) {
            record->setParameter(record, i, 0.25f);
        }
        done.store(true);
    });
    int passes = 0;
    while (!done.load() || passes < 10) {
        dispatch(host::OpEditorIdle);
        editor()->getFrame()->setDirty(true);
        dispatch(host::OpEditorIdle);
        ++passes;
    }
    automation.join();
    dispatch(host::OpEditorIdle);
    // Every control bound to Drive shows the last value the host set.
    ParameterStore& store = *editor()->parameterStore();
    for (const char* name : {"DriveKnob", "DriveField"}) {
        gui::Control* c = controlNamed(name);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->getValue(), store.normalised(GravelmorParameters::Drive), 1e-5f) << name;
    }
    EXPECT_NEAR(store.normalised(GravelmorParameters::Drive), 0.25f, 1e-5f);
    dispatch(host::OpEditorClose);
}

} // namespace
} // namespace gravelmor
