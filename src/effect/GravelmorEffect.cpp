#include "effect/GravelmorEffect.h"

#include "dsp/DenormalGuard.h"
#include "effect/FactoryBank.h"
#include "host/Text.h"
#include "panel/GravelmorEditor.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace gravelmor {

namespace {

constexpr int32_t Channels = 2;
constexpr int32_t Parameters = GravelmorParameters::ParameterCount;
constexpr int32_t Programs = 8;
// The largest chunk the engine's work buffers hold.
constexpr int32_t MaxEngineBlockSize = 1 << 16;
// The most output channels the effect will touch, whatever an arrangement claims.
constexpr int32_t MaxArrangedChannels = 64;

} // namespace

GravelmorEffect::GravelmorEffect(host::HostCallback hostCallback)
    : FrameworkEffect(hostCallback, Channels, Channels, EffectId, Parameters, Parameters, Programs,
                      &platform::showMessageBox) {
    setFactoryBankText(FactoryBankText);
}

// The parameter store goes first, then the engine; the program storage and, last of all, the
// editor follow in the base classes.
GravelmorEffect::~GravelmorEffect() {
    parameterStore_.reset();
    engine_.reset();
}

bool GravelmorEffect::initialise() {
    parameterStore_ = std::make_unique<GravelmorParameters>();
    createEditor();
    allocatePrograms();
    return true;
}

void GravelmorEffect::processAccumulate(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, true);
}

void GravelmorEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, false);
}

void GravelmorEffect::process(float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (frames <= 0) {
        return;
    }
    // A block longer than announced: configure for it now, so that even a host that never
    // activates the effect gets sound.
    if (frames > blockSize_) {
        setBlockSize(frames);
        rebuildEngine();
    }
    // Without an engine the outputs stay exactly as the host left them.
    if (!prepared_ || engine_ == nullptr || outputs == nullptr) {
        return;
    }
    dsp::DenormalGuard denormals;
    ParameterStore& store = *parameterStore_;
    // While a program loads its values are not taken half-way.
    if (store.writeGuard() <= 0) {
        engine_->applyParameters(store);
    }
    // Never a channel pointer beyond what the engine was built for, nor beyond the host's last
    // arrangement: a host passes arrays of the size it declared most recently.
    const int32_t arranged = arrangedChannels_.load();
    const int32_t declared = arranged == NoArrangement ? MaxArrangedChannels : arranged;
    const int32_t ins = inputs == nullptr ? 0 : std::min({engineInputs_, declared, Channels});
    const int32_t outs = std::min(engineOutputs_, declared);
    // The first two channels are the engine's; a host that connects none gets silence. A
    // stereo engine whose host now declares one channel hears that channel on both inputs.
    const float* in[2] = {ins > 0 ? inputs[0] : nullptr,
                          ins > 1 ? inputs[1] : (ins > 0 ? inputs[0] : nullptr)};
    float* out[2] = {outs > 0 ? outputs[0] : nullptr, outs > 1 ? outputs[1] : nullptr};
    engine_->processBlock(ins > 0 ? in : nullptr, out, frames, accumulate ? 1 : 0);
    // A non-finite sample spoils the rest of its block, never the next one.
    engine_->chain().clearNonFiniteStates();
    // Channels beyond the engine's are silent in replacing mode and left alone otherwise.
    if (!accumulate) {
        for (int32_t c = Channels; c < outs; ++c) {
            if (outputs[c] != nullptr) {
                std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
            }
        }
    }
    if (store.refreshPending() && store.readGuard() <= 0) {
        engine_->writeBack(store);
        store.setRefreshPending(false);
    }
}

void GravelmorEffect::getParameterDisplay(int32_t index, char* out) {
    if (parameters() == nullptr) {
        host::copyText(out, "", 0);
        return;
    }
    parameters()->formatDisplay(index, out);
}

void GravelmorEffect::suspend() {
    if (engine_ != nullptr) {
        engine_->suspend();
    }
}

void GravelmorEffect::resume() {
    if (configurationChanged()) {
        rebuildEngine();
    }
    if (engine_ != nullptr) {
        engine_->resume();
    }
}

bool GravelmorEffect::setArrangement(std::intptr_t inputs, void* outputs) {
    if (!FrameworkEffect::setArrangement(inputs, outputs)) {
        return false;
    }
    arrangedChannels_ = std::clamp(storedOutputs_, 0, MaxArrangedChannels);
    return true;
}

void GravelmorEffect::setSampleRate(float rate) {
    if (!(std::isfinite(rate) && rate > 0.0f)) {
        return;
    }
    FrameworkEffect::setSampleRate(rate);
}

bool GravelmorEffect::setParameterFromText(int32_t index, char* text) {
    if (parameters() == nullptr) {
        return false;
    }
    return parameters()->setFromText(index, text);
}

void GravelmorEffect::rebuildEngine() {
    prepared_ = false;
    engine_.reset();
    createEngine(storedInputs_, wholeSampleRate(), storedOutputs_, blockSize_);
    if (engine_ != nullptr) {
        engine_->resume();
        record_.latency = engine_->latency();
        if (parameterStore_ != nullptr) {
            engine_->applyParameters(*parameterStore_);
        }
        prepared_ = true;
    }
    // Every value goes to the engine once more with the next block.
    if (parameterStore_ != nullptr) {
        parameterStore_->markAllChanged();
    }
}

// The panel attaches itself to the effect, which owns it from then on. Without memory for it the
// effect runs without an editor.
void GravelmorEffect::createEditor() {
    new (std::nothrow) panel::GravelmorEditor(this, parameterStore_.get());
}

void GravelmorEffect::createEngine(int32_t inputs, int32_t sampleRate, int32_t outputs,
                                   int32_t blockSize) {
    engineInputs_ = std::clamp(inputs, 0, MaxArrangedChannels);
    engineOutputs_ = std::clamp(outputs, 0, MaxArrangedChannels);
    try {
        // The block size comes from the host: the work buffers are bounded, and longer blocks
        // are cut into chunks by the engine.
        engine_ = std::make_unique<engine::GravelmorEngine>(
            std::clamp(inputs, 1, 2), static_cast<double>(sampleRate), std::clamp(outputs, 1, 2),
            std::clamp(blockSize, 1, MaxEngineBlockSize));
    } catch (const std::bad_alloc&) {
        // Without memory for the chain the effect stays unprepared and leaves the outputs alone.
        engine_.reset();
    }
}

} // namespace gravelmor
