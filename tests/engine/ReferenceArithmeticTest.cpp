/*
 * Feeds the same signals through GravelmorEngine and a plain scalar model of it, and stops at the
 * first output sample that differs. compare() drives both: at the start of some host blocks
 * configure() hands one Settings value to each side, then both process the block with the state
 * left by the last one. In the model, Chain cuts the block into chunks and sends each through
 * gain, shaper, DC removal and Filter stages, keeping histories, DC estimates and fade between
 * chunks.
 */
#include "EngineTestSupport.h"
#include "dsp/DenormalGuard.h"
#include "engine/GravelmorEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The whole chain written out once more, sample by sample in the plain order of operations and
// without any of the engine's pieces, so that the vector loops and the shared passes have to
// reproduce the written arithmetic bit for bit: every double evaluation rounded to float where
// it is stored, the coefficient designs, the bypass and flush rules, the stage order per style,
// the fade and the silence shortcut.
namespace gravelmor::engine {
namespace {

namespace reference {

constexpr double pi = std::numbers::pi;

enum class Design { LowShelf, HighShelf, Peak };

// A second-order section in direct form I. History is kept per channel while the coefficients are
// shared, and a new gain replaces only the coefficients, so the filter goes on from its old
// samples.
class Filter {
public:
    // The period is rounded to float before the designs use it, which affects the last bits of the
    // coefficients. The Peak design alone reads p and inverts it, so p must not be 0 there.
    Filter(Design design, int rate, float f0, float gain, float p = 0.0f)
        : design_(design), rate_(rate), period_(static_cast<float>(1.0 / rate)), f0_(f0),
          gain_(gain), p_(p) {
        redesign();
    }

    void setGain(float gain) {
        if (gain == gain_ || std::isnan(gain)) {
            return;
        }
        gain_ = gain;
        redesign();
    }

    void run(std::vector<float>* ch, int channels, int at, int n) {
        for (int c = 0; c < channels; ++c) {
            float* v = ch[c].data() + at;
            History& h = h_[c];
            // A filter that is only a copy leaves the samples alone but still notes the last two
            // as past input and output, so a later gain change starts from the real signal. One
            // sample of 0.5 after an old x1 of 0.2 leaves x1 = y1 = 0.5 and x2 = y2 = 0.2.
            if (bypass_) {
                const double before = n >= 2 ? double(v[n - 2]) : h.x1;
                h.x0 = h.x1 = h.y1 = v[n - 1];
                h.x2 = h.y2 = before;
                continue;
            }
            for (int i = 0; i < n; ++i) {
                const double x = v[i];
                const double y =
                    b_[0] * x + b_[1] * h.x1 + b_[2] * h.x2 - a_[0] * h.y1 - a_[1] * h.y2;
                h.x2 = h.x1;
                h.x1 = x;
                h.x0 = x;
                h.y2 = h.y1;
                h.y1 = y;
                v[i] = static_cast<float>(y);
            }
            // Only the past outputs are cleared, once per call and not per sample. A NaN would
            // otherwise stay in the recursion for good; an infinity is kept here. Because this
            // falls at the end of a chunk, the chunk length affects the output bits.
            for (double* y : {&h.y1, &h.y2}) {
                if (std::isnan(*y) || std::fabs(*y) < 1.0 / 60000.0) {
                    *y = 0.0;
                }
            }
        }
    }

private:
    struct History {
        double x0 = 0.0, x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    // Gives the analogue frequency that the bilinear transform maps to f. The tangent grows
    // without bound towards half the sample rate and turns negative beyond it, so redesign() sorts
    // out such frequencies before calling this.
    double omega(double f) const {
        const double t = period_;
        return (2.0 / t) * std::tan(pi * f * t);
    }

    void redesign() {
        // Both ends belong to the flat range. It also keeps the Peak design solvable, which takes
        // the root of r - 1: 0.95 * g exceeds 1 only from about 0.45 dB up, and at 0.5 dB r is
        // about 1.013.
        const bool flat = design_ == Design::Peak ? (-0.5f <= gain_ && gain_ <= 0.5f)
                                                  : (-0.3f <= gain_ && gain_ <= 0.3f);
        // A frequency at or above half the sample rate has no digital image: the filter is
        // left as a copy.
        if (flat || 2.0 * f0_ >= rate_) {
            set({1.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
            return;
        }
        const double t = period_;
        // The design is a boost whatever the sign, so g is above 1; -6 dB and 6 dB both give about
        // 1.995. The sign comes back at the end, where a cut swaps numerator and denominator.
        const double g = std::pow(10.0, std::fabs(double(gain_)) / 20.0);
        std::vector<double> num(3), den(3);
        if (design_ == Design::Peak) {
            const double w0 = omega(f0_);
            // At w1, below the centre, the gain is to be 0.95 of the peak gain g, which fixes the
            // width. For 1200 Hz and p = 5.33 that is about 1101 Hz; a larger p gives a narrower
            // peak.
            const double w1 = omega(f0_ / std::sqrt(1.0 / p_ + 1.0));
            const double r = (0.95 * g) * (0.95 * g);
            const double qd =
                std::sqrt(g * g - r) * w1 * w0 / ((w0 * w0 - w1 * w1) * std::sqrt(r - 1.0));
            const double qn = qd / g;
            const double w = w0 * w0 * t * t;
            const double d = 2.0 * w0 * t;
            num = {(d + (w + 4.0) * qn) * qd, 2.0 * (w - 4.0) * qn * qd, ((w + 4.0) * qn - d) * qd};
            den = {((w + 4.0) * qd + d) * qn, num[1], ((w + 4.0) * qd - d) * qn};
        } else {
            const bool low = design_ == Design::LowShelf;
            const double w = omega(f0_);
            const double c = (low ? 0.1 : 30.0) * w;
            // In both cases m stays below g: beyond 3 dB g is at least 1.41, and for 2 dB g is
            // 1.259 and m 1.234. That keeps m2 - g2, the numerator of x, away from 0, and x is
            // inverted for k.
            const double m = (gain_ < -3.0f || gain_ > 3.0f) ? 1.402 : 0.98 * g;
            const double g2 = g * g, m2 = m * m, c2 = c * c, w2 = w * w;
            const double x = low ? (m2 - g2) * c2 * w2 /
                                       ((g2 - m2) * g2 * c2 * c2 + (1.0 - m2) * g2 * w2 * w2 +
                                        ((g2 - 2.0 * g - 1.0) * m2 - 2.0 * g2 * g) * c2 * w2)
                                 : (m2 - g2) * c2 * w2 /
                                       ((g2 - m2) * g2 * w2 * w2 +
                                        (((g + 2.0) * g - 1.0) * m2 - 2.0 * g2 * g) * c2 * w2 -
                                        (m2 - 1.0) * g2 * c2 * c2);
            const double k = std::sqrt(g2 / (1.0 / x + (g - 1.0) * (g - 1.0)));
            const double q = std::sqrt(x);
            const double ww = c2 * t * t;
            const double d = 2.0 * c * t;
            // The shelves share den and differ in where g goes. Low scales the c2 part, giving a
            // gain of g at 0 Hz and 1 at half the sample rate; high scales the 4, giving 1 at 0 Hz
            // and g at half the rate.
            if (low) {
                const double v = g * c2 * t * t;
                num = {(d + (v + 4.0) * q) * k, 2.0 * (v - 4.0) * k * q, ((v + 4.0) * q - d) * k};
            } else {
                num = {(d + (4.0 * g + ww) * q) * k, 2.0 * (ww - 4.0 * g) * k * q,
                       ((4.0 * g + ww) * q - d) * k};
            }
            den = {((ww + 4.0) * k + d) * q, 2.0 * (ww - 4.0) * k * q, ((ww + 4.0) * k - d) * q};
        }
        // Swapping inverts the response: a -15 dB shelf is designed with g = 5.62 and ends at 1 /
        // 5.62, about 0.178.
        if (gain_ < 0.0f) {
            std::swap(num, den);
        }
        set(num, den);
    }

    void set(const std::vector<double>& num, const std::vector<double>& den) {
        b_[0] = num[0] / den[0];
        b_[1] = num[1] / den[0];
        b_[2] = num[2] / den[0];
        a_[0] = den[1] / den[0];
        a_[1] = den[2] / den[0];
        // Read off the finished coefficients by exact comparison. The copy that redesign() sets
        // passes it, because dividing by 1 changes nothing.
        bypass_ = b_[0] == 1.0 && b_[1] == 0.0 && b_[2] == 0.0 && a_[0] == 0.0 && a_[1] == 0.0;
    }

    Design design_;
    int rate_;
    float period_;
    float f0_;
    float gain_;
    float p_;
    double b_[3] = {1.0, 0.0, 0.0};
    double a_[2] = {0.0, 0.0};
    bool bypass_ = true;
    History h_[2];
};

// Works on the magnitude; shape() puts the sign back. An input of 0.5 gives m = 0.334, below the
// knee, and a result of 0.426. From 1.49619 up m is 1, loses 0.6 cubed = 0.216 and gives about
// 0.9987.
float curve(float x) {
    float a = std::fabs(x);
    if (a >= 1.49619f) {
        a = 1.49619f;
    }
    // The linear mapper from 0..1.49619 to 0..1, its slope held as a float.
    const float slope = static_cast<float>((1.0 - 0.0) / (double(1.49619f) - 0.0));
    float m = static_cast<float>((double(a) - 0.0f) * slope + 0.0f);
    if (m > 0.4f) {
        const double over = double(m) - double(0.4f);
        m = static_cast<float>(double(m) - over * over * over);
    }
    return static_cast<float>(double(m) * 1.2738854f);
}

// An exact 0 and a NaN match neither sign test and pass through; comparisons with NaN are false,
// so the limits leave it alone too and later stages can receive it.
float shape(float sample, float drive) {
    const float x = static_cast<float>(double(drive) * sample);
    float y = x;
    if (x > 0.0f) {
        y = curve(x);
    } else if (x < 0.0f) {
        y = -curve(x);
    }
    if (y > 1.0f) {
        y = 1.0f;
    }
    if (y < -1.0f) {
        y = -1.0f;
    }
    return y;
}

float level(float dB) {
    return static_cast<float>(std::pow(10.0, double(dB) * 0.05f));
}

class Chain {
public:
    // The tone filters start at 0 dB, so as copies, until set() changes them; the others keep the
    // gain given here. At 44100 Hz the fade step is 1 / 8820 per frame.
    Chain(int inputs, int outputs, int rate, int maxBlock)
        : inputs_(inputs), outputs_(outputs), maxBlock_(maxBlock),
          fadeStep_(static_cast<float>(1.0 / (double(0.2f) * rate))),
          bass_(Design::LowShelf, rate, 600.0f, 0.0f),
          mid_(Design::Peak, rate, 1200.0f, 0.0f, 5.33f),
          high_(Design::HighShelf, rate, 2500.0f, 0.0f),
          shelf500_(Design::LowShelf, rate, 500.0f, -10.0f),
          cut400_(Design::LowShelf, rate, 400.0f, -15.0f),
          peak120_(Design::Peak, rate, 120.0f, 6.0f, 5.33f),
          peak500_(Design::Peak, rate, 500.0f, -6.0f, 5.33f),
          peak1069_(Design::Peak, rate, 1069.0f, -8.6f, 4.33f),
          speakerA_(Design::HighShelf, rate, 4000.0f, -15.0f),
          speakerB_(Design::HighShelf, rate, 4000.0f, -15.0f) {
        for (std::vector<float>& w : work_) {
            w.resize(static_cast<std::size_t>(maxBlock));
        }
    }

    void set(const testing::Settings& s) {
        bass_.setGain(s.bass);
        mid_.setGain(s.mid);
        high_.setGain(s.hi);
        // A Drive of 0 gives a factor of 1 and a Drive of 100 gives 18 dB, about 7.94.
        drive_ = static_cast<float>(std::pow(10.0, double(s.drive) * 0.18f * 0.05f));
        // Each call restarts the fade, even with unchanged settings, while filter histories and DC
        // estimates go on.
        ramp_ = 0.0f;
        inputGain_ = level(s.input);
        outputGain_ = level(s.output);
        speakerOn_ = static_cast<int>(s.speaker);
        style_ = static_cast<int>(s.style);
    }

    // One host block: cut into chunks, each skipped when silent.
    void process(const std::vector<float>* in, std::vector<float>* out, int at, int frames,
                 bool accumulate) {
        // With maxBlock_ at 512, a host block of 1200 frames becomes 512, 512 and 176. The cuts
        // matter for the bits, since the silence test and the filters' flush work per chunk.
        // maxBlock_ must be at least 1, or the loop would not advance.
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, maxBlock_);
            chunk(in, out, at + done, n, accumulate);
            done += n;
        }
    }

private:
    void chunk(const std::vector<float>* in, std::vector<float>* out, int at, int n,
               bool accumulate) {
        bool sound = false;
        for (int c = 0; c < inputs_; ++c) {
            for (int i = 0; i < n; ++i) {
                const float x = in[c][at + i];
                sound = sound || !(x == 0.0f || std::isnan(x));
            }
        }
        if (!sound) {
            for (int c = 0; c < outputs_ && !accumulate; ++c) {
                std::fill_n(out[c].begin() + at, n, 0.0f);
            }
            // Leaving before any stage makes filter histories, DC estimates and the fade stand
            // still over a silent chunk. A chunk of nothing but NaN ends here too.
            return;
        }
        const int channels = inputs_;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < n; ++i) {
                work_[c][i] = static_cast<float>(double(inputGain_) * in[c][at + i]);
            }
        }
        const auto each = [&](auto op) {
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < n; ++i) {
                    work_[c][i] = op(work_[c][i], c);
                }
            }
        };
        const auto shaper = [&] { each([&](float x, int) { return shape(x, drive_); }); };
        const auto filter = [&](Filter& f) { f.run(work_, channels, 0, n); };
        const int s = style_;
        each([](float x, int) { return static_cast<float>(1.0 * x + double(0.053f)); });
        shaper();
        each([&](float x, int c) {
            // A slow average: the new sample is mixed in first and the updated average then
            // subtracted. From 0, a sample of 1 gives an average of 0.0003 and an output of
            // 0.9997.
            dc_[c] = static_cast<float>(double(dc_[c]) * 0.9997f + double(x) * 0.0003f);
            return static_cast<float>(double(x) - dc_[c]);
        });
        // A state that stopped being finite starts again from 0 with the next chunk.
        for (float& state : dc_) {
            state = std::isfinite(state) ? state : 0.0f;
        }
        filter(bass_);
        filter(mid_);
        filter(high_);
        // The place of a filter matters because the shaper is not linear. Styles 4 and 5 filter
        // ahead of the second shaper, style 3 between the second and third, style 2 after the
        // last. Style 0 shapes once, style 1 twice, styles 2 to 5 three times.
        if (s == 4) {
            filter(shelf500_);
        }
        if (s == 5) {
            filter(peak500_);
        }
        if (s > 0) {
            shaper();
        }
        if (s == 3) {
            filter(peak120_);
        }
        if (s > 1) {
            shaper();
        }
        if (s != 3) {
            filter(cut400_);
        }
        if (s == 2) {
            filter(peak1069_);
        }
        // Two equal -15 dB shelves in a row make -30 dB at the top. Each needs its own history, so
        // running one filter twice would not give the same result.
        if (speakerOn_ != 0) {
            filter(speakerA_);
            filter(speakerB_);
        }
        // Frames form the outer loop so that both channels share one ramp value. The gain is
        // applied before the ramp moves, so the first frame processed after set() is multiplied by
        // 0.
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                work_[c][i] = static_cast<float>(double(ramp_) * outputGain_ * work_[c][i]);
            }
            ramp_ = static_cast<float>(double(ramp_) + fadeStep_);
            if (ramp_ > 1.0f) {
                ramp_ = 1.0f;
            }
        }
        for (int c = 0; c < outputs_; ++c) {
            const std::vector<float>& w = work_[channels == 1 ? 0 : c];
            for (int i = 0; i < n; ++i) {
                float& o = out[c][at + i];
                o = accumulate ? static_cast<float>(double(o) + w[i]) : w[i];
            }
        }
    }

    int inputs_;
    int outputs_;
    int maxBlock_;
    std::vector<float> work_[2];
    float fadeStep_;
    float ramp_ = 0.0f;
    float drive_ = 1.0f;
    float inputGain_ = 1.0f;
    float outputGain_ = 1.0f;
    int speakerOn_ = 0;
    int style_ = 0;
    float dc_[2] = {0.0f, 0.0f};
    Filter bass_, mid_, high_, shelf500_, cut400_, peak120_, peak500_, peak1069_, speakerA_,
        speakerB_;
};

} // namespace reference

using testing::Settings;

// Equal bit for bit; any two NaNs count as equal.
bool sameSample(float a, float b) {
    // Compared as integers, 0.0 and -0.0 differ, which a plain float comparison would let pass.
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y || (std::isnan(a) && std::isnan(b));
}

// A signal with the features the arithmetic has to survive: drive into the clip, silent
// stretches (the shortcut), decays to below the flush level, and single odd samples.
std::vector<float> signal(int frames, int rate, unsigned seed, bool oddSamples) {
    std::vector<float> v = testing::tone(frames, rate, 0.8, seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    for (int i = 0; i < frames; ++i) {
        // Stretches of 1500 frames, repeating every 7500. Frame 6100 is in stretch 4 at offset 100
        // and becomes 0. In host blocks of 4096 cut at 512, the chunk from 6144 to 6655 is wholly
        // silent.
        const int phase = (i / 1500) % 5;
        if (phase == 1) {
            v[i] = noise(rng);
        } else if (phase == 3) {
            v[i] *= static_cast<float>(std::exp(-0.01 * (i % 1500)));
        } else if (phase == 4 && (i % 1500) < 700) {
            v[i] = 0.0f;
        }
    }
    if (oddSamples) {
        // Set after the loop, which would otherwise overwrite them. With 12000 frames they land on
        // 1714, 2400, 4000 and 6000.
        v[frames / 7] = std::numeric_limits<float>::quiet_NaN();
        v[frames / 5] = std::numeric_limits<float>::infinity();
        v[frames / 3] = std::numeric_limits<float>::min();
        v[frames / 2] = -std::numeric_limits<float>::denorm_min();
    }
    return v;
}

struct Layout {
    int inputs;
    int outputs;
};

std::string describe(const Layout& l, int rate, int maxBlock, const Settings& s) {
    return std::to_string(l.inputs) + "->" + std::to_string(l.outputs) + " at " +
           std::to_string(rate) + " Hz, max block " + std::to_string(maxBlock) + ", style " +
           std::to_string(s.style) + ", speaker " + std::to_string(s.speaker) + ", tone " +
           std::to_string(s.bass) + "/" + std::to_string(s.mid) + "/" + std::to_string(s.hi);
}

void configure(GravelmorEngine& e, reference::Chain& r, const Settings& s) {
    testing::configure(e.chain(), s);
    r.set(s);
}

// Runs engine and reference over the same host blocks (of random lengths when `randomBlocks`),
// changing the settings at the given frames, and compares every output sample.
void compare(const Layout& l, int rate, int maxBlock, const std::vector<Settings>& settings,
             bool randomBlocks, bool oddSamples, bool accumulate) {
    const int frames = 12000;
    std::vector<float> in[2] = {signal(frames, rate, 3, oddSamples),
                                signal(frames, rate, 4, oddSamples)};
    std::vector<float> out[2], expected[2];
    for (int c = 0; c < 2; ++c) {
        // The outputs start with a signal instead of zeros: accumulating has something to add to,
        // and replacing has to overwrite it.
        out[c] = signal(frames, rate, 5 + c, false);
        expected[c] = out[c];
    }
    GravelmorEngine e(l.inputs, double(rate), l.outputs, maxBlock);
    reference::Chain r(l.inputs, l.outputs, rate, maxBlock);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(1, 3 * maxBlock + 5);
    const int changeEvery = frames / static_cast<int>(settings.size());
    std::vector<int> appliedAt;
    for (int at = 0; at < frames;) {
        const std::size_t next = appliedAt.size();
        // A change waits for the start of a host block, one at most per block. Three settings are
        // due at frames 0, 4000 and 8000; with blocks of 4096 they take effect at 0, 4096 and
        // 8192.
        if (next < settings.size() && at >= static_cast<int>(next) * changeEvery) {
            configure(e, r, settings[next]);
            appliedAt.push_back(at);
        }
        const int n = std::min(frames - at, randomBlocks ? length(rng) : 4096);
        const float* ins[2] = {in[0].data() + at, in[1].data() + at};
        float* outs[2] = {out[0].data() + at, out[1].data() + at};
        e.processBlock(ins, outs, n, accumulate ? 1 : 0);
        {
            // The process call's own floating-point environment.
            dsp::DenormalGuard guard;
            r.process(in, expected, at, n, accumulate);
        }
        at += n;
    }
    for (int c = 0; c < l.outputs; ++c) {
        for (int i = 0; i < frames; ++i) {
            if (sameSample(out[c][i], expected[c][i])) {
                continue;
            }
            // The settings in force at that frame.
            std::size_t k = 0;
            while (k + 1 < appliedAt.size() && appliedAt[k + 1] <= i) {
                ++k;
            }
            FAIL() << describe(l, rate, maxBlock, settings[k]) << ": channel " << c << " frame "
                   << i << ": " << out[c][i] << " instead of " << expected[c][i];
        }
    }
}

Settings make(int style, float speaker, float bass, float mid, float hi, float drive,
              float input = 3.0f, float output = -2.0f) {
    Settings s;
    s.style = float(style);
    s.speaker = speaker;
    s.bass = bass;
    s.mid = mid;
    s.hi = hi;
    s.drive = drive;
    s.input = input;
    s.output = output;
    return s;
}

TEST(ReferenceArithmetic, EveryStyleAndLayoutMatchesBitForBit) {
    const Layout layouts[] = {{2, 2}, {1, 1}, {1, 2}};
    for (const Layout& l : layouts) {
        for (int style = 0; style < 6; ++style) {
            for (float speaker : {0.0f, 1.0f}) {
                // Active tone filters, then bypassed ones, then small settings inside the
                // shelves' steep part, each with its own fade after the Drive change.
                const std::vector<Settings> settings = {
                    make(style, speaker, 7.5f, -4.0f, 12.0f, 80.0f),
                    make(style, speaker, 0.0f, 0.0f, 0.0f, 30.0f),
                    make(style, speaker, 2.0f, 0.7f, -2.5f, 100.0f, 15.0f, 15.0f),
                };
                compare(l, 44100, 512, settings, false, false, false);
                // FAIL() inside compare() returns only from compare(); without this check the
                // remaining combinations would still run after a mismatch.
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(ReferenceArithmetic, RatesBlockSizesAndModesMatchBitForBit) {
    struct Case {
        int rate;
        int maxBlock;
        bool randomBlocks;
        bool accumulate;
    };
    const Case cases[] = {
        {44100, 256, true, false}, {44100, 1, true, true},    {48000, 7, true, false},
        {8000, 64, true, true},    {11025, 512, false, true}, {45678, 300, true, false},
        {96000, 1024, true, true}, {192000, 33, true, false}, {768000, 512, false, false},
        {5000, 128, true, false},  {2138, 128, false, false},
    };
    // The last two rates put a filter exactly at half the rate, 2500 Hz at 5000 and 1069 Hz at
    // 2138, where it has to become a copy. A maximum block of 1 makes each chunk a single frame.
    for (const Case& k : cases) {
        for (int style : {0, 2, 3, 4, 5}) {
            // 0.31 and -0.51 dB lie just outside the flat ranges of 0.3 and 0.5, so those filters
            // are really designed. Style 1, absent from the list, comes in as the successor of 0.
            const std::vector<Settings> settings = {
                make(style, 1.0f, -9.0f, 11.0f, 5.0f, 65.0f),
                make((style + 1) % 6, 0.0f, 0.31f, -0.51f, 15.0f, 65.0f),
                make(style, 1.0f, 0.0f, 15.0f, -15.0f, 0.0f),
            };
            for (const Layout& l : {Layout{2, 2}, Layout{1, 2}}) {
                compare(l, k.rate, k.maxBlock, settings, k.randomBlocks, false, k.accumulate);
                if (::testing::Test::HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

TEST(ReferenceArithmetic, OddSamplesMatchBitForBit) {
    // Not-a-number, infinity and the smallest normal and subnormal samples, through every
    // recursion.
    for (int style : {2, 3}) {
        // Styles 2 and 3 both shape three times and together run the 120, 400 and 1069 Hz filters.
        // The single setting holds for the whole run, so no later change restarts the fade.
        const std::vector<Settings> settings = {make(style, 1.0f, 6.0f, -6.0f, 6.0f, 50.0f)};
        compare({2, 2}, 44100, 256, settings, true, true, false);
        compare({1, 1}, 44100, 256, settings, true, true, true);
    }
}

} // namespace
} // namespace gravelmor::engine
