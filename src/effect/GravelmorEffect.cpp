#include "effect/GravelmorEffect.h"

#include "effect/FactoryBank.h"
#include "host/Text.h"
#include "platform/MessageBox.h"

#include <memory>

namespace gravelmor {

namespace {

constexpr int32_t Channels = 2;
constexpr int32_t Parameters = GravelmorParameters::ParameterCount;
constexpr int32_t Programs = 8;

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

void GravelmorEffect::process(float**, float**, int32_t frames, bool) {
    // A block longer than announced: configure for it now, so that even a host that never
    // activates the effect gets sound.
    if (frames > blockSize_) {
        setBlockSize(frames);
        rebuildEngine();
    }
    // Without an engine the outputs stay exactly as the host left them.
    if (!prepared_) {
        return;
    }
}

void GravelmorEffect::getParameterDisplay(int32_t index, char* out) {
    if (parameters() == nullptr) {
        host::copyText(out, "", 0);
        return;
    }
    parameters()->formatDisplay(index, out);
}

void GravelmorEffect::suspend() {}

void GravelmorEffect::resume() {
    if (configurationChanged()) {
        rebuildEngine();
    }
}

bool GravelmorEffect::setParameterFromText(int32_t index, char* text) {
    if (parameters() == nullptr) {
        return false;
    }
    return parameters()->setFromText(index, text);
}

void GravelmorEffect::rebuildEngine() {
    prepared_ = false;
    createEngine(storedInputs_, wholeSampleRate(), storedOutputs_, blockSize_);
    // Every value goes to the engine once more with the next block.
    if (parameterStore_ != nullptr) {
        parameterStore_->markAllChanged();
    }
}

// The effect has no panel of its own yet: it runs without an editor.
void GravelmorEffect::createEditor() {}

// No signal chain is linked into the effect yet: it stays unprepared and leaves the outputs alone.
void GravelmorEffect::createEngine(int32_t, int32_t, int32_t, int32_t) {}

} // namespace gravelmor
