#include "dsp/DcBlocker.h"

#include "dsp/RecursionKernel.h"

#include <cmath>

namespace gravelmor::dsp {

DcBlocker::DcBlocker(int channels)
    : channels_(channels < 0 ? 0 : channels),
      state_(std::make_unique<float[]>(static_cast<std::size_t>(channels_))) {}

DcBlocker::~DcBlocker() = default;

namespace {

// Like the filters' output histories at the end of a chunk: a state that stopped being finite
// starts again from 0 instead of staying not-a-number for ever.
inline float sane(float s) {
    return std::isfinite(s) ? s : 0.0f;
}

// `stride` floats from one sample of the channel to the next.
void processOne(const float* in, float* out, int frames, float& state, int stride = 1) {
    float s = state;
    for (int i = 0; i < frames; ++i) {
        const float x = in[i * stride];
        s = static_cast<float>(double(s) * DcBlocker::pole + double(x) * DcBlocker::weight);
        out[i * stride] = static_cast<float>(double(x) - s);
    }
    state = sane(s);
}

} // namespace

void DcBlocker::clearNonFinite() {
    for (int c = 0; c < channels_; ++c) {
        state_[c] = sane(state_[c]);
    }
}

void DcBlocker::process(const float* const* inputs, float* const* outputs, int frames) {
    if (frames <= 0) {
        return;
    }
#if defined(__SSE2__)
    if (channels_ == 2) {
        // Both channels side by side in one register: the recursion is latency-bound, so the
        // second channel comes for free.
        BlockerStage stage(*this, 2);
        runAlone(stage, inputs[0], inputs[1], outputs[0], outputs[1], frames);
        stage.save(*this, 2);
        return;
    }
#endif
    for (int c = 0; c < channels_; ++c) {
        processOne(inputs[c], outputs[c], frames, state_[c]);
    }
}

void DcBlocker::processFrames(float* frames, int count) {
    if (count <= 0) {
        return;
    }
    const int n = channels_;
#if defined(__SSE2__)
    if (n == 1 || n == 2) {
        BlockerStage stage(*this, n);
        if (n == 2) {
            runAloneOnFrames<2>(stage, frames, count);
        } else {
            runAloneOnFrames<1>(stage, frames, count);
        }
        stage.save(*this, n);
        return;
    }
#endif
    for (int c = 0; c < n; ++c) {
        processOne(frames + c, frames + c, count, state_[c], n);
    }
}

} // namespace gravelmor::dsp
