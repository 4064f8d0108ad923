// The effect's panel on the headless display: opening it up to its first paint, a host idle
// with nothing to redraw, and a full repaint of every view.
#include "effect/GravelmorEffect.h"
#include "gui/Frame.h"
#include "host/EffectEntry.h"
#include "kyxhost/HostCallbackRecorder.h"
#include "panel/GravelmorEditor.h"
#include "platform/headless/Headless.h"

#include <benchmark/benchmark.h>

namespace gravelmor::panel {
namespace {

// Holds one effect record from creation to OpClose, with the recorder bound to it as host. The
// destructor sends only OpClose, so a benchmark that called open() sends OpEditorClose itself.
struct Panel {
    Panel() {
        // No record exists to bind to until createEffectRecord returns, so the recorder is pending
        // during creation and bound to the finished record afterwards.
        kyxhost::HostCallbackRecorder::setPending(&host);
        record =
            host::createEffectRecord<GravelmorEffect>(kyxhost::HostCallbackRecorder::callback());
        kyxhost::HostCallbackRecorder::setPending(nullptr);
        kyxhost::HostCallbackRecorder::bind(record, &host);
        parent = screen->addHostWindow({0, 0, 400, 300});
        screen->setInput({});
    }
    ~Panel() {
        // Closing comes before unbind, so the recorder is still bound while the effect shuts down.
        record->dispatcher(record, host::OpClose, 0, 0, nullptr, 0.0f);
        kyxhost::HostCallbackRecorder::unbind(record);
    }
    void dispatch(std::int32_t opcode, void* ptr = nullptr) {
        record->dispatcher(record, opcode, 0, 0, ptr, 0.0f);
    }
    // Both static casts hold because the constructor made the record for GravelmorEffect. Callers
    // use the result without a null check, so the editor has to be open.
    gui::Frame* frame() {
        auto* effect = static_cast<GravelmorEffect*>(host::AudioEffectBase::fromRecord(record));
        return static_cast<GravelmorEditor*>(effect->editor())->getFrame();
    }
    void open() {
        dispatch(host::OpEditorOpen, reinterpret_cast<void*>(parent));
        // The paint is posted and then pumped here, so the time of open() includes it.
        screen->postPaint(frame()->getWindow()->handle());
        screen->pump();
    }

    std::shared_ptr<platform::headless::HeadlessDisplay> screen =
        platform::headless::acquireHeadlessDisplay();
    kyxhost::HostCallbackRecorder host;
    host::EffectRecord* record = nullptr;
    platform::NativeWindow parent = 0;
};

void BM_OpenToFirstPaint(benchmark::State& state) {
    Panel panel;
    for (auto _ : state) {
        panel.open();
        // The close is untimed but needed in each pass, so that the next open() starts from a
        // closed editor.
        state.PauseTiming();
        panel.dispatch(host::OpEditorClose);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint);

void BM_IdleNothingDirty(benchmark::State& state) {
    Panel panel;
    panel.open();
    // Two untimed idles take up work left over from opening before the loop starts.
    panel.dispatch(host::OpEditorIdle);
    panel.dispatch(host::OpEditorIdle);
    for (auto _ : state) {
        panel.dispatch(host::OpEditorIdle);
    }
    panel.dispatch(host::OpEditorClose);
}
BENCHMARK(BM_IdleNothingDirty);

void BM_FullRepaint(benchmark::State& state) {
    Panel panel;
    panel.open();
    for (auto _ : state) {
        panel.frame()->redraw(nullptr);
    }
    panel.dispatch(host::OpEditorClose);
}
BENCHMARK(BM_FullRepaint);

} // namespace
} // namespace gravelmor::panel
