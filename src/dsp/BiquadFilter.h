#pragma once

#include "dsp/FilterArena.h"

#include <memory>

namespace gravelmor::dsp {

// Second-order IIR section in direct form I, computed in double precision with one independent
// state per channel. Outputs are rounded to float; the histories stay double.
class BiquadFilter {
public:
    static constexpr int feedbackCount = 2;
    static constexpr int feedforwardCount = 3;
    // Output histories smaller than this are cleared at the end of a chunk so that decays do
    // not leave the recursion running on denormal numbers.
    static constexpr double flushLevel = 1.0 / 60000.0;

    // Starts as an identity filter (b = 1, 0, 0 and a = 0, 0) unless coefficients are given.
    explicit BiquadFilter(int channels, const double* b = nullptr, const double* a = nullptr);
    virtual ~BiquadFilter();

    BiquadFilter(const BiquadFilter&) = delete;
    BiquadFilter& operator=(const BiquadFilter&) = delete;

    // b0, b1, b2 and a1, a2 (a0 is 1). Either re-evaluates bypass.
    void setFeedforward(const double* b);
    void setFeedback(const double* a);

    // Per-channel arrays; an output may be the same array as its input.
    void process(const float* const* inputs, float* const* outputs, int frames);
    // The same over `count` interleaved frames of channels() samples each, in place.
    void processFrames(float* frames, int count);
    // A filter whose histories stopped being finite (a non-finite sample went through it)
    // starts again from rest instead of passing them on to the next chunk.
    void clearNonFinite();

    int channels() const { return channels_; }
    bool isBypassed() const { return bypass_ != 0; }
    double b(int i) const { return b_[i]; }
    double a(int i) const { return a_[i]; } // a(0) = a1, a(1) = a2
    // k = 0 is y[n-1], k = 1 is y[n-2].
    double outputHistory(int channel, int k) const { return y_[channel * 2 + k]; }
    // k = 0 is x[n], k = 1 is x[n-1], k = 2 is x[n-2].
    double inputHistory(int channel, int k) const { return x_[channel * 3 + k]; }

protected:
    // Sets all five coefficients at once; non-finite designs fall back to the identity.
    void setCoefficients(const double* b, const double* a);

private:
    // The shared passes of the signal chain run the recursion on the filter's own state.
    friend struct FilterStage;

    void updateBypass();
    // `stride` floats from one sample of the channel to the next.
    void processBypass(const float* in, float* out, int frames, double* x, double* y,
                       int stride = 1);
    static void processMono(const float* in, float* out, int frames, const double* b,
                            const double* a, double* x, double* y, int stride = 1);
    void processStereo(const float* const* inputs, float* const* outputs, int frames);

    int channels_;
    std::unique_ptr<FilterArena> arena_;
    double* y_; // 2 per channel
    double* x_; // 3 per channel
    double* a_; // a1, a2
    double* b_; // b0, b1, b2
    int bypass_ = 1;
};

// The designs build a boost as unnormalised analog-prototype coefficients mapped with the
// bilinear transform; a cut exchanges numerator and denominator, so it is the exact inverse of
// the boost of the same size. Inside the flat band, and for a frequency at or above half the
// sample rate, the filter is an exact copy of its input.
class DesignedFilter : public BiquadFilter {
public:
    float gain() const { return gain_; }
    // Recomputes the coefficients only when the gain differs; NaN is ignored.
    void setGain(float gain);

protected:
    DesignedFilter(int channels, double sampleRate, float f0, float gain);

    // Computes the coefficients for the stored gain; each design's constructor calls it too.
    virtual void design() = 0;
    // True, with the identity set, when the gain lies within ±band dB or f0 has no digital
    // image.
    bool setFlat(float band);

    float period_;
    float f0_;
    float gain_;

private:
    // f0 lies below half the sample rate.
    bool designable_;
};

class LowShelfFilter final : public DesignedFilter {
public:
    LowShelfFilter(int channels, double sampleRate, float f0, float gain);

private:
    void design() override;
};

class HighShelfFilter final : public DesignedFilter {
public:
    HighShelfFilter(int channels, double sampleRate, float f0, float gain);

private:
    void design() override;
};

class PeakFilter final : public DesignedFilter {
public:
    PeakFilter(int channels, double sampleRate, float f0, float gain, float p);

private:
    void design() override;

    float p_;
};

} // namespace gravelmor::dsp
