#include "engine/DriveChain.h"

#include "dsp/SharedPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gravelmor::engine {

namespace {

// 10^(dB × 0.05) in double, stored as float; NaN when it would not be finite.
float levelGain(double exponent) {
    const float g = static_cast<float>(std::pow(10.0, exponent));
    return std::isfinite(g) ? g : std::numeric_limits<float>::quiet_NaN();
}

// Truncation toward zero of a switch value; false for values no int can hold.
bool truncated(float value, int& out) {
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// w := gain × in, then w := 1.0 × w + offset: each a single operation on two floats rounded
// to float. With double's more than twice float's precision plus two bits, the float operation
// gives the same result as double arithmetic rounded to float, so the vector form uses it.
// `stride` floats from one frame to the next in w.
void scaleAndOffset(const float* in, float* w, int frames, int stride, float gain, float value) {
    for (int i = 0; i < frames; ++i) {
        const float scaled = static_cast<float>(double(gain) * in[i]);
        w[i * stride] = static_cast<float>(1.0 * scaled + double(value));
    }
}

// w := g × w with g a double (the exact product of the fade ramp and the output gain).
void scaleDouble(float* w, int count, double g) {
    int i = 0;
#if defined(__SSE2__)
    const __m128d gd = _mm_set1_pd(g);
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(w + i);
        const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(gd, _mm_cvtps_pd(v)));
        const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(gd, _mm_cvtps_pd(_mm_movehl_ps(v, v))));
        _mm_storeu_ps(w + i, _mm_movelh_ps(low, high));
    }
#endif
    for (; i < count; ++i) {
        w[i] = static_cast<float>(g * w[i]);
    }
}

// out := g × w rounded to float, or out := out + that (a single sum of two floats), from every
// `stride`-th sample of w.
void writeChannel(float* out, const float* w, int frames, int stride, double g, bool accumulate) {
    for (int i = 0; i < frames; ++i) {
        const float v = static_cast<float>(g * w[i * stride]);
        out[i] = accumulate ? static_cast<float>(double(out[i]) + v) : v;
    }
}

#if defined(__SSE2__)
inline __m128 scaleFour(__m128 v, __m128d g) {
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(g, _mm_cvtps_pd(v))),
                         _mm_cvtpd_ps(_mm_mul_pd(g, _mm_cvtps_pd(_mm_movehl_ps(v, v)))));
}

inline void putFour(float* out, __m128 v, bool accumulate) {
    _mm_storeu_ps(out, accumulate ? _mm_add_ps(_mm_loadu_ps(out), v) : v);
}
#endif

} // namespace

DriveChain::DriveChain(int numInputs, int numOutputs, int sampleRate, int maxBlockSize)
    : sampleRate_(sampleRate), channels_(numInputs == 2 ? 2 : 1),
      maxBlockSize_(std::max(maxBlockSize, 1)),
      layout_(numInputs == 2 ? Layout::Stereo
                             : (numOutputs == 2 ? Layout::MonoToStereo : Layout::Mono)),
      fadeStep_(sampleRate > 0 ? static_cast<float>(1.0 / (double(fadeSeconds) * sampleRate))
                               : 1.0f) {
    work_ = std::make_unique<float[]>(static_cast<std::size_t>(maxBlockSize_) * 2);

    const double rate = sampleRate;
    shaper1_ = std::make_unique<dsp::Waveshaper>(channels_);
    shaper2_ = std::make_unique<dsp::Waveshaper>(channels_);
    shaper3_ = std::make_unique<dsp::Waveshaper>(channels_);
    bassShelf_ = std::make_unique<dsp::LowShelfFilter>(channels_, rate, 600.0f, 0.0f);
    styleShelf500_ = std::make_unique<dsp::LowShelfFilter>(channels_, rate, 500.0f, -10.0f);
    lowCut400_ = std::make_unique<dsp::LowShelfFilter>(channels_, rate, 400.0f, -15.0f);
    midPeak_ = std::make_unique<dsp::PeakFilter>(channels_, rate, 1200.0f, 0.0f, 5.33f);
    stylePeak120_ = std::make_unique<dsp::PeakFilter>(channels_, rate, 120.0f, 6.0f, 5.33f);
    stylePeak500_ = std::make_unique<dsp::PeakFilter>(channels_, rate, 500.0f, -6.0f, 5.33f);
    stylePeak1069_ = std::make_unique<dsp::PeakFilter>(channels_, rate, 1069.0f, -8.6f, 4.33f);
    trebleShelf_ = std::make_unique<dsp::HighShelfFilter>(channels_, rate, 2500.0f, 0.0f);
    speakerShelfA_ = std::make_unique<dsp::HighShelfFilter>(channels_, rate, 4000.0f, -15.0f);
    speakerShelfB_ = std::make_unique<dsp::HighShelfFilter>(channels_, rate, 4000.0f, -15.0f);
    dcBlocker_ = std::make_unique<dsp::DcBlocker>(channels_);
}

DriveChain::~DriveChain() = default;

void DriveChain::setDrive(float amount) {
    const float g = levelGain(double(amount) * 0.18f * 0.05f);
    if (std::isnan(g)) {
        return;
    }
    shaper1_->setDrive(g);
    shaper2_->setDrive(g);
    shaper3_->setDrive(g);
    fadeRamp_ = 0.0f;
}

void DriveChain::setInput(float dB) {
    const float g = levelGain(double(dB) * 0.05f);
    if (!std::isnan(g)) {
        inputGain_ = g;
    }
}

void DriveChain::setOutput(float dB) {
    const float g = levelGain(double(std::min(dB, maxBoost)) * 0.05f);
    if (!std::isnan(g)) {
        outputGain_ = g;
    }
}

void DriveChain::setSpeaker(float value) {
    truncated(value, speakerOn_);
}

void DriveChain::setStyle(float value) {
    truncated(value, style_);
}

void DriveChain::readInputs(const float* const* inputs, int frames) {
    const float gain = inputGain_;
    float* w = work_.get();
    if (channels_ == 1) {
        int i = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_set1_ps(gain);
        const __m128 v = _mm_set1_ps(biasOffset);
        for (; i + 4 <= frames; i += 4) {
            _mm_storeu_ps(w + i, _mm_add_ps(_mm_mul_ps(g, _mm_loadu_ps(inputs[0] + i)), v));
        }
#endif
        scaleAndOffset(inputs[0] + i, w + i, frames - i, 1, gain, biasOffset);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    const __m128 v = _mm_set1_ps(biasOffset);
    for (; i + 4 <= frames; i += 4) {
        const __m128 left = _mm_add_ps(_mm_mul_ps(g, _mm_loadu_ps(inputs[0] + i)), v);
        const __m128 right = _mm_add_ps(_mm_mul_ps(g, _mm_loadu_ps(inputs[1] + i)), v);
        _mm_storeu_ps(w + 2 * i, _mm_unpacklo_ps(left, right));
        _mm_storeu_ps(w + 2 * i + 4, _mm_unpackhi_ps(left, right));
    }
#endif
    for (int c = 0; c < 2; ++c) {
        scaleAndOffset(inputs[c] + i, w + 2 * i + c, frames - i, 2, gain, biasOffset);
    }
}

void DriveChain::runStages(int frames) {
    const int s = style_;
    // The stage sequence of the style, then the speaker pair: the fixed input section, up to
    // six voicing stages and two speaker filters.
    dsp::StageRef stages[13] = {*shaper1_, *dcBlocker_, *bassShelf_, *midPeak_, *trebleShelf_};
    int n = 5;
    if (s == 4) {
        stages[n++] = *styleShelf500_;
    }
    if (s == 5) {
        stages[n++] = *stylePeak500_;
    }
    if (s > 0) {
        stages[n++] = *shaper2_;
    }
    if (s == 3) {
        stages[n++] = *stylePeak120_;
    }
    if (s > 1) {
        stages[n++] = *shaper3_;
    }
    if (s != 3) {
        stages[n++] = *lowCut400_;
    }
    if (s == 2) {
        stages[n++] = *stylePeak1069_;
    }
    if (speakerOn_ != 0) {
        stages[n++] = *speakerShelfA_;
        stages[n++] = *speakerShelfB_;
    }
    dsp::processStages(stages, n, work_.get(), channels_, frames);
}

double DriveChain::applyOutputGain(int frames) {
    if (fadeRamp_ == 1.0f) {
        // Faded in: the ramp stays at 1 and the gain is the same for every sample, so the
        // outputs take it as they are written.
        return 1.0 * outputGain_;
    }
    float* w = work_.get();
    float ramp = fadeRamp_;
    const float step = fadeStep_;
    const double gain = outputGain_;
    const int n = channels_;
    for (int i = 0; i < frames; ++i) {
        const double g = double(ramp) * gain;
        for (int c = 0; c < n; ++c) {
            w[i * n + c] = static_cast<float>(g * w[i * n + c]);
        }
        ramp = static_cast<float>(double(ramp) + step);
        ramp = ramp > 1.0f ? 1.0f : ramp;
    }
    fadeRamp_ = ramp;
    // The product with 1 is exact: the faded samples are written as they are.
    return 1.0;
}

void DriveChain::writeOutputs(float* const* outputs, int frames, bool accumulate, double gain) {
    float* w = work_.get();
    if (layout_ != Layout::Stereo) {
        // One channel, to one output or to both.
        if (gain != 1.0) {
            scaleDouble(w, frames, gain);
        }
        const int count = layout_ == Layout::Mono ? 1 : 2;
        for (int c = 0; c < count; ++c) {
            if (outputs[c] != nullptr) {
                if (accumulate) {
                    writeChannel(outputs[c], w, frames, 1, 1.0, true);
                } else {
                    std::memcpy(outputs[c], w, sizeof(float) * static_cast<std::size_t>(frames));
                }
            }
        }
        return;
    }
    float* left = outputs[0];
    float* right = outputs[1];
    int i = 0;
#if defined(__SSE2__)
    if (left != nullptr && right != nullptr) {
        auto split = [&](auto scaled) {
            for (; i + 4 <= frames; i += 4) {
                const __m128 a = scaled(_mm_loadu_ps(w + 2 * i));
                const __m128 b = scaled(_mm_loadu_ps(w + 2 * i + 4));
                putFour(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), accumulate);
                putFour(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), accumulate);
            }
        };
        if (gain == 1.0) {
            // The product with 1 gives every sample back as it is: the work buffer holds no
            // signalling NaN, as every sample in it is the result of an arithmetic operation.
            split([](__m128 v) { return v; });
        } else {
            const __m128d g = _mm_set1_pd(gain);
            split([g](__m128 v) { return scaleFour(v, g); });
        }
    }
#endif
    for (int c = 0; c < 2; ++c) {
        if (outputs[c] != nullptr) {
            writeChannel(outputs[c] + i, w + 2 * i + c, frames - i, 2, gain, accumulate);
        }
    }
}

void DriveChain::process(const float* const* inputs, float* const* outputs, int frames,
                         bool accumulate) {
    frames = std::min(frames, maxBlockSize_);
    if (frames <= 0) {
        return;
    }
    readInputs(inputs, frames);
    runStages(frames);
    writeOutputs(outputs, frames, accumulate, applyOutputGain(frames));
}

void DriveChain::clearNonFiniteStates() {
    dsp::BiquadFilter* const filters[] = {
        bassShelf_.get(),     styleShelf500_.get(), lowCut400_.get(),     midPeak_.get(),
        stylePeak120_.get(),  stylePeak500_.get(),  stylePeak1069_.get(), trebleShelf_.get(),
        speakerShelfA_.get(), speakerShelfB_.get()};
    for (dsp::BiquadFilter* f : filters) {
        f->clearNonFinite();
    }
}

} // namespace gravelmor::engine
