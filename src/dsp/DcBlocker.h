#pragma once

#include <memory>

namespace gravelmor::dsp {

// One-pole high-pass that removes the offset the bias leaves after the first shaper. The
// coefficients do not depend on the sample rate.
class DcBlocker {
public:
    static constexpr float pole = 0.9997f;
    static constexpr float weight = 0.0003f;

    explicit DcBlocker(int channels);
    virtual ~DcBlocker();

    // Per-channel arrays; an output may be the same array as its input.
    void process(const float* const* inputs, float* const* outputs, int frames);
    // The same over `count` interleaved frames of channels() samples each, in place.
    void processFrames(float* frames, int count);

    int channels() const { return channels_; }
    float state(int channel) const { return state_[channel]; }

private:
    friend struct BlockerStage;
    void clearNonFinite();

    int channels_;
    std::unique_ptr<float[]> state_;
};

} // namespace gravelmor::dsp
