#pragma once

#include "dsp/RangeMapper.h"

#include <memory>

namespace gravelmor::dsp {

// Drive gain followed by a cubic soft clip. The input magnitude is limited to 1.49619 and
// normalised to 0..1 by its linear mapper; above the knee at 0.4 the curve bends over to just
// below 1.
class Waveshaper {
public:
    static constexpr float inputLimit = 1.49619f;
    static constexpr float knee = 0.4f;
    static constexpr float outputScale = 1.2738854f;

    explicit Waveshaper(int channels);
    virtual ~Waveshaper();

    void setDrive(float gain) { drive_ = gain; }
    float drive() const { return drive_; }
    int channels() const { return channels_; }
    const RangeMapper& mapper() const { return *mapper_; }

    // Per-channel arrays; an output may be the same array as its input.
    void process(const float* const* inputs, float* const* outputs, int frames);
    // `count` consecutive samples, whatever channel each belongs to: the shaper holds no state,
    // so interleaved frames are shaped as one array. `out` may be `in`.
    void processSamples(const float* in, float* out, int count) const;

    // One sample through the straightforward per-sample arithmetic that the block loop, which
    // works on several samples at once, reproduces exactly.
    float processSample(float sample) const;

private:
    int channels_;
    float drive_ = 1.0f;
    std::unique_ptr<RangeMapper> mapper_;
};

} // namespace gravelmor::dsp
