/*
 * Runs second-order recursive filters over blocks of audio and computes the coefficients for
 * shelves and peaks. All channels share b_ and a_, while each has its own three input and two
 * output history values in x_ and y_. The methods here that write coefficients leave those
 * histories alone and end in updateBypass(), whose flag makes process() and processFrames() either
 * pass the signal through or run the recursion. A new gain goes through design(), which settles
 * for the identity or hands normalised coefficients to setCoefficients().
 */
#include "dsp/BiquadFilter.h"

#include "dsp/RecursionKernel.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace gravelmor::dsp {

namespace {

constexpr double identityB[3] = {1.0, 0.0, 0.0};
constexpr double identityA[2] = {0.0, 0.0};

// Headroom of the arena beyond the filter's own arrays.
constexpr std::size_t arenaSlack = 32;

} // namespace

BiquadFilter::BiquadFilter(int channels, const double* b, const double* a)
    : channels_(channels < 0 ? 0 : channels) {
    const std::size_t n = static_cast<std::size_t>(channels_);
    // Must cover every doubles() request below: two channels need 4 + 6 + 2 + 3 = 15 doubles.
    const std::size_t count = n * 2 + n * 3 + feedbackCount + feedforwardCount;
    arena_ = std::make_unique<FilterArena>(count * sizeof(double) + arenaSlack);
    y_ = arena_->doubles(n * 2);
    x_ = arena_->doubles(n * 3);
    a_ = arena_->doubles(feedbackCount);
    b_ = arena_->doubles(feedforwardCount);
    // Set before the copy, so a given b replaces it and a null b keeps the leading 1.
    b_[0] = 1.0;
    if (b != nullptr) {
        std::memcpy(b_, b, sizeof(double) * feedforwardCount);
    }
    if (a != nullptr) {
        std::memcpy(a_, a, sizeof(double) * feedbackCount);
    }
    updateBypass();
}

BiquadFilter::~BiquadFilter() = default;

// Takes the values as they are and needs a valid pointer, unlike the constructor, which accepts
// null.
void BiquadFilter::setFeedforward(const double* b) {
    std::memcpy(b_, b, sizeof(double) * feedforwardCount);
    updateBypass();
}

void BiquadFilter::setFeedback(const double* a) {
    std::memcpy(a_, a, sizeof(double) * feedbackCount);
    updateBypass();
}

void BiquadFilter::setCoefficients(const double* b, const double* a) {
    bool finite = true;
    for (int i = 0; i < feedforwardCount; ++i) {
        finite = finite && std::isfinite(b[i]);
    }
    for (int i = 0; i < feedbackCount; ++i) {
        finite = finite && std::isfinite(a[i]);
    }
    // All or nothing: one NaN or infinity among the five values replaces both sets with the
    // identity. The design methods rely on this when a formula has no finite result.
    std::memcpy(b_, finite ? b : identityB, sizeof(double) * feedforwardCount);
    std::memcpy(a_, finite ? a : identityA, sizeof(double) * feedbackCount);
    updateBypass();
}

void BiquadFilter::clearNonFinite() {
    // x - x is 0 for a finite x and NaN otherwise: one sum of those, without a branch per value.
    const int outputs = channels_ * 2, inputs = channels_ * 3;
    double probe = 0.0;
    for (int k = 0; k < outputs; ++k) {
        probe += y_[k] - y_[k];
    }
    for (int k = 0; k < inputs; ++k) {
        probe += x_[k] - x_[k];
    }
    // A single NaN survives the whole sum and fails this comparison. The histories of all channels
    // are then cleared, because a bad output value would otherwise feed back into each later
    // sample.
    if (probe == 0.0) {
        return;
    }
    std::memset(y_, 0, sizeof(double) * static_cast<std::size_t>(outputs));
    std::memset(x_, 0, sizeof(double) * static_cast<std::size_t>(inputs));
}

void BiquadFilter::updateBypass() {
    // Exact comparison is intended: only coefficients that give y = x term by term may skip the
    // recursion.
    bypass_ =
        (b_[0] == 1.0 && b_[1] == 0.0 && b_[2] == 0.0 && a_[0] == 0.0 && a_[1] == 0.0) ? 1 : 0;
}

void BiquadFilter::processBypass(const float* in, float* out, int frames, double* x, double* y,
                                 int stride) {
    // Needs at least one frame. Both values are read before the copy, which may overwrite the
    // input if the buffers overlap. With a single frame, the sample before it comes from the
    // history.
    const double last = in[(frames - 1) * stride];
    const double before = frames >= 2 ? static_cast<double>(in[(frames - 2) * stride]) : x[1];
    if (in != out) {
        // Copies adjacent samples only, so a stride above 1 works just in place, where this step
        // is skipped, as processFrames() calls it.
        std::memmove(out, in, sizeof(float) * static_cast<std::size_t>(frames));
    }
    // Leave the histories as an identity filter would, so that switching on later makes no step.
    x[0] = last;
    x[1] = last;
    x[2] = before;
    y[0] = last;
    y[1] = before;
}

void BiquadFilter::processMono(const float* in, float* out, int frames, const double* b,
                               const double* a, double* x, double* y, int stride) {
    // State in locals: the output array may alias the input, so members would be reloaded
    // after every store.
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    // x[1] and x[2] are the last two inputs, y[0] and y[1] the last two outputs, newest first.
    double x1 = x[1], x2 = x[2], y1 = y[0], y2 = y[1];
    double xn = x[0];
    for (int i = 0; i < frames; ++i) {
        xn = in[i * stride];
        // The feedback terms are subtracted, so a holds the denominator's signs unchanged. The
        // input is read before the output is stored, which makes in-place use work, and the
        // recursion continues with the double, not the rounded float.
        const double yn = b0 * xn + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = xn;
        y2 = y1;
        y1 = yn;
        out[i * stride] = static_cast<float>(yn);
    }
    x[0] = xn;
    x[1] = x1;
    x[2] = x2;
    y[0] = kernel::flushed(y1);
    y[1] = kernel::flushed(y2);
}

void BiquadFilter::processStereo(const float* const* inputs, float* const* outputs, int frames) {
#if defined(__SSE2__)
    // Both channels side by side in one register: the same operations in the same order per
    // lane, so the result is bit-identical to processing them one after the other.
    FilterStage stage(*this, 2);
    runAlone(stage, inputs[0], inputs[1], outputs[0], outputs[1], frames);
    // Writes the stage's state back; without it the next block would start from old histories.
    stage.save(*this, 2);
#else
    for (int c = 0; c < 2; ++c) {
        processMono(inputs[c], outputs[c], frames, b_, a_, x_ + c * 3, y_ + c * 2);
    }
#endif
}

void BiquadFilter::process(const float* const* inputs, float* const* outputs, int frames) {
    // processBypass() reads the sample at frames - 1, so empty blocks must stop here.
    if (frames <= 0) {
        return;
    }
    if (bypass_ != 0) {
        for (int c = 0; c < channels_; ++c) {
            processBypass(inputs[c], outputs[c], frames, x_ + c * 3, y_ + c * 2);
        }
        return;
    }
    if (channels_ == 2) {
        processStereo(inputs, outputs, frames);
        return;
    }
    for (int c = 0; c < channels_; ++c) {
        processMono(inputs[c], outputs[c], frames, b_, a_, x_ + c * 3, y_ + c * 2);
    }
}

void BiquadFilter::processFrames(float* frames, int count) {
    if (count <= 0) {
        return;
    }
    const int n = channels_;
    if (bypass_ != 0) {
        for (int c = 0; c < n; ++c) {
            // Channel c starts at frames + c and advances by n: with 3 channels, sample i of
            // channel 1 is frames[3 * i + 1].
            processBypass(frames + c, frames + c, count, x_ + c * 3, y_ + c * 2, n);
        }
        return;
    }
#if defined(__SSE2__)
    if (n == 1 || n == 2) {
        FilterStage stage(*this, n);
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
        processMono(frames + c, frames + c, count, b_, a_, x_ + c * 3, y_ + c * 2, n);
    }
}

namespace {

constexpr double pi = std::numbers::pi;

// Normalises a boost; a cut exchanges numerator and denominator first.
void normalise(const double (&num)[3], const double (&den)[3], bool cut, double (&b)[3],
               double (&a)[2]) {
    // The designs use the absolute gain, so the exchange makes a cut the reciprocal of the boost:
    // -6 dB undoes +6 dB, apart from rounding.
    const double(&n)[3] = cut ? den : num;
    const double(&d)[3] = cut ? num : den;
    b[0] = n[0] / d[0];
    b[1] = n[1] / d[0];
    b[2] = n[2] / d[0];
    // The denominator's leading term becomes 1 and is not stored, as processMono() takes it for
    // granted.
    a[0] = d[1] / d[0];
    a[1] = d[2] / d[0];
}

// True when f lies strictly between 0 and half the sample rate, the only range the bilinear
// transform's pre-warping can map. Judged on the rate itself: the period, rounded to float, can
// put a frequency of exactly half the rate just below the border.
bool belowNyquist(double f, double sampleRate) {
    // A NaN fails the comparisons, but an infinite rate would pass them and needs its own test. At
    // 48000, 23999 is accepted and 24000 is not.
    return f > 0.0 && std::isfinite(sampleRate) && 2.0 * f < sampleRate;
}

double prewarp(double f, double period) {
    // Compensates for the bilinear transform's bending of the frequency axis: at 48000, 12000 Hz
    // gives 96000 * tan(pi / 4) = 96000 rad/s instead of about 75398.
    return (2.0 / period) * std::tan(pi * f * period);
}

float periodOf(double sampleRate) {
    return static_cast<float>(1.0 / sampleRate);
}

// The magnitude a shelf is given at its nominal frequency.
double shelfMagnitude(float gain, double g) {
    // The result must lie between 1 and g for the shelf formulas. 0.98 * g exceeds 1 only above
    // about 0.18 dB, which the flat band of 0.3 dB ensures; at 3 dB g is about 1.413, already
    // above 1.402.
    return (gain < -3.0f || gain > 3.0f) ? 1.402 : 0.98 * g;
}

} // namespace

DesignedFilter::DesignedFilter(int channels, double sampleRate, float f0, float gain)
    : BiquadFilter(channels), period_(periodOf(sampleRate)), f0_(f0), gain_(gain),
      designable_(belowNyquist(f0, sampleRate)) {}

void DesignedFilter::setGain(float gain) {
    // A NaN is dropped and the previous gain stays in force; an equal gain saves the redesign.
    if (gain == gain_ || std::isnan(gain)) {
        return;
    }
    gain_ = gain;
    design();
}

bool DesignedFilter::setFlat(float band) {
    // The band's edges count as flat, and so does a NaN gain from the constructor, since both
    // comparisons fail. An undesignable frequency is flat at any gain, which keeps the design
    // formulas from seeing it.
    if ((gain_ < -band || gain_ > band) && designable_) {
        return false;
    }
    setCoefficients(identityB, identityA);
    return true;
}

LowShelfFilter::LowShelfFilter(int channels, double sampleRate, float f0, float gain)
    : DesignedFilter(channels, sampleRate, f0, gain) {
    // The base constructor only stores the settings, so each derived one has to design its own
    // coefficients.
    design();
}

void LowShelfFilter::design() {
    if (setFlat(0.3f)) {
        return;
    }
    const double t = period_;
    const double w = prewarp(f0_, t);
    const double c = 0.1 * w;
    const double g = std::pow(10.0, std::fabs(static_cast<double>(gain_)) / 20.0);
    const double m = shelfMagnitude(gain_, g);
    const double g2 = g * g, m2 = m * m, c2 = c * c, w2 = w * w;
    const double x = (m2 - g2) * c2 * w2 /
                     ((g2 - m2) * g2 * c2 * c2 + (1.0 - m2) * g2 * w2 * w2 +
                      ((g2 - 2.0 * g - 1.0) * m2 - 2.0 * g2 * g) * c2 * w2);
    const double k = std::sqrt(g2 / (1.0 / x + (g - 1.0) * (g - 1.0)));
    const double q = std::sqrt(x);
    // v and ww differ only by the factor g, which sets the shelf: at zero frequency the
    // coefficient sums are 4 * v * k * q and 4 * ww * k * q, a ratio of g, while at half the rate
    // both come to 16 * k * q, a gain of 1.
    const double v = g * c2 * t * t;
    const double ww = c2 * t * t;
    const double d = 2.0 * c * t;
    const double num[3] = {(d + (v + 4.0) * q) * k, 2.0 * (v - 4.0) * k * q,
                           ((v + 4.0) * q - d) * k};
    const double den[3] = {((ww + 4.0) * k + d) * q, 2.0 * (ww - 4.0) * k * q,
                           ((ww + 4.0) * k - d) * q};
    double b[3], a[2];
    normalise(num, den, gain_ < 0.0f, b, a);
    setCoefficients(b, a);
}

HighShelfFilter::HighShelfFilter(int channels, double sampleRate, float f0, float gain)
    : DesignedFilter(channels, sampleRate, f0, gain) {
    design();
}

void HighShelfFilter::design() {
    if (setFlat(0.3f)) {
        return;
    }
    const double t = period_;
    const double w = prewarp(f0_, t);
    const double c = 30.0 * w;
    const double g = std::pow(10.0, std::fabs(static_cast<double>(gain_)) / 20.0);
    const double m = shelfMagnitude(gain_, g);
    const double g2 = g * g, m2 = m * m, c2 = c * c, w2 = w * w;
    // Solves for the squared numerator Q that makes the magnitude at w equal m. With m between 1
    // and g the top is negative, and so is the dominant last term below, as c is 30 times w; x
    // thus comes out positive for the square roots.
    const double x =
        (m2 - g2) * c2 * w2 /
        ((g2 - m2) * g2 * w2 * w2 + (((g + 2.0) * g - 1.0) * m2 - 2.0 * g2 * g) * c2 * w2 -
         (m2 - 1.0) * g2 * c2 * c2);
    const double k = std::sqrt(g2 / (1.0 / x + (g - 1.0) * (g - 1.0)));
    const double q = std::sqrt(x);
    const double ww = c2 * t * t;
    const double d = 2.0 * c * t;
    // Here g scales the 4 instead of ww, so the gain is 1 at zero frequency and g at half the
    // rate.
    const double num[3] = {(d + (4.0 * g + ww) * q) * k, 2.0 * (ww - 4.0 * g) * k * q,
                           ((4.0 * g + ww) * q - d) * k};
    const double den[3] = {((ww + 4.0) * k + d) * q, 2.0 * (ww - 4.0) * k * q,
                           ((ww + 4.0) * k - d) * q};
    double b[3], a[2];
    normalise(num, den, gain_ < 0.0f, b, a);
    setCoefficients(b, a);
}

PeakFilter::PeakFilter(int channels, double sampleRate, float f0, float gain, float p)
    : DesignedFilter(channels, sampleRate, f0, gain), p_(p) {
    design();
}

void PeakFilter::design() {
    if (setFlat(0.5f)) {
        return;
    }
    const double t = period_;
    const double w0 = prewarp(f0_, t);
    // The second frequency, below f0, sets the width: p = 1 puts it at f0 / 1.414, and a larger p
    // moves it closer and narrows the peak. p must be positive.
    const double w1 = prewarp(f0_ / std::sqrt(1.0 / p_ + 1.0), t);
    const double g = std::pow(10.0, std::fabs(static_cast<double>(gain_)) / 20.0);
    // The squared magnitude wanted at w1, 95 % of the peak. It must exceed 1 for the root of r -
    // 1, which takes more than about 0.45 dB; at the flat band's edge of 0.5 dB, r is about 1.013.
    const double r = (0.95 * g) * (0.95 * g);
    const double qd = std::sqrt(g * g - r) * w1 * w0 / ((w0 * w0 - w1 * w1) * std::sqrt(r - 1.0));
    // The ratio of the two Q values is the gain at f0, so this makes the peak exactly g.
    const double qn = qd / g;
    const double ww = w0 * w0 * t * t;
    const double d = 2.0 * w0 * t;
    const double num[3] = {(d + (ww + 4.0) * qn) * qd, 2.0 * (ww - 4.0) * qn * qd,
                           ((ww + 4.0) * qn - d) * qd};
    // The middle terms are equal, and the outer ones differ only in how d is weighted, so the gain
    // is 1 at zero frequency and at half the rate.
    const double den[3] = {((ww + 4.0) * qd + d) * qn, num[1], ((ww + 4.0) * qd - d) * qn};
    double b[3], a[2];
    normalise(num, den, gain_ < 0.0f, b, a);
    setCoefficients(b, a);
}

} // namespace gravelmor::dsp
