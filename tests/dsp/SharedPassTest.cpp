#include "dsp/SharedPass.h"

#include "dsp/BiquadFilter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Waveshaper.h"
#include "dsp/WideKernels.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gravelmor::dsp {
namespace {

// Shared passes against the plain stage-at-a-time processing they replace: every kind of
// neighbour, bypassed filters among active ones, runs of every length up to and beyond the
// longest shared pass, the DC blocker inside a run, mono and stereo, and chunk lengths around
// the passes' fill and drain so that state also travels between calls.
class Chain {
public:
    // 'l' low shelf, 'p' peak, 'b' bypassed shelf, 's' shaper, 'd' DC blocker.
    Chain(int channels, const std::string& layout) : channels_(channels) {
        for (char kind : layout) {
            switch (kind) {
            case 'l':
                shelves_.push_back(std::make_unique<LowShelfFilter>(channels, 44100.0,
                                                                    400.0f + 50.0f * n(), -9.0f));
                stages_.emplace_back(*shelves_.back());
                break;
            case 'b':
                shelves_.push_back(
                    std::make_unique<LowShelfFilter>(channels, 44100.0, 600.0f, 0.0f));
                stages_.emplace_back(*shelves_.back());
                break;
            case 'p':
                peaks_.push_back(std::make_unique<PeakFilter>(channels, 44100.0,
                                                              1000.0f + 100.0f * n(), 8.0f, 5.33f));
                stages_.emplace_back(*peaks_.back());
                break;
            case 's':
                shapers_.push_back(std::make_unique<Waveshaper>(channels));
                // The drive grows with the position, 2.0 for the first stage and 2.25 for the
                // second, so shapers that were mixed up would give different samples.
                shapers_.back()->setDrive(2.0f + 0.25f * n());
                stages_.emplace_back(*shapers_.back());
                break;
            default:
                blockers_.push_back(std::make_unique<DcBlocker>(channels));
                stages_.emplace_back(*blockers_.back());
                break;
            }
        }
    }
    // Interleaves the channels, runs the shared passes and takes the channels apart again.
    void shared(float* const* buffers, int frames) {
        std::vector<float> interleaved(static_cast<std::size_t>(frames * channels_));
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels_; ++c) {
                // In stereo, frame 2 of channel 1 lands at 2 * 2 + 1 = 5. In mono the second
                // buffer is never touched.
                interleaved[i * channels_ + c] = buffers[c][i];
            }
        }
        // Works in place: the interleaved samples are both the input and the result.
        processStages(stages_.data(), static_cast<int>(stages_.size()), interleaved.data(),
                      channels_, frames);
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels_; ++c) {
                buffers[c][i] = interleaved[i * channels_ + c];
            }
        }
    }
    // Each stage's own block loop over the whole chunk in turn.
    void oneByOne(float* const* buffers, int frames) {
        // A stage finishes the whole chunk before the next one starts, reading and writing the
        // same buffers.
        for (const StageRef& s : stages_) {
            switch (s.kind()) {
            case StageRef::Kind::Filter:
                s.filter().process(buffers, buffers, frames);
                break;
            case StageRef::Kind::Shaper:
                s.shaper().process(buffers, buffers, frames);
                break;
            case StageRef::Kind::Blocker:
                s.blocker().process(buffers, buffers, frames);
                break;
            }
        }
    }
    // Every filter history and blocker state, for comparing two chains.
    std::vector<double> state() const {
        // The values are grouped by kind, not by layout: shelves with the bypassed ones among
        // them, then peaks, then blockers. Shapers add nothing. Two results can be compared only
        // if both chains have the same layout and channel count.
        std::vector<double> v;
        for (const auto& f : shelves_) {
            append(*f, v);
        }
        for (const auto& f : peaks_) {
            append(*f, v);
        }
        for (const auto& d : blockers_) {
            for (int c = 0; c < d->channels(); ++c) {
                v.push_back(d->state(c));
            }
        }
        return v;
    }

private:
    // Position of the stage being built, because it is read before that stage is added. For "lpl"
    // it is 0, 1 and 2, giving a shelf at 400 Hz, a peak at 1100 Hz and a shelf at 500 Hz.
    int n() { return static_cast<int>(stages_.size()); }
    // Adds five values per channel, two outputs and then three inputs, so a stereo filter takes
    // ten places.
    static void append(const BiquadFilter& f, std::vector<double>& v) {
        for (int c = 0; c < f.channels(); ++c) {
            for (int h = 0; h < 2; ++h) {
                v.push_back(f.outputHistory(c, h));
            }
            for (int h = 0; h < 3; ++h) {
                v.push_back(f.inputHistory(c, h));
            }
        }
    }

    // These four vectors own the stages. Holding them by pointer keeps each object at its address
    // while the vectors grow, which the references in stages_ depend on.
    std::vector<std::unique_ptr<LowShelfFilter>> shelves_;
    std::vector<std::unique_ptr<PeakFilter>> peaks_;
    std::vector<std::unique_ptr<Waveshaper>> shapers_;
    std::vector<std::unique_ptr<DcBlocker>> blockers_;
    int channels_;
    // Processing order. The entries refer to objects owned above and are of no use without them.
    std::vector<StageRef> stages_;
};

std::vector<float> signal(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (float& s : v) {
        s = d(rng) + 0.05f;
    }
    return v;
}

TEST(SharedPass, EqualsOneStageAtATime) {
    const char* layouts[] = {
        "sd",       "ds",         "lp",     "pl",           "sl",         "ls",
        "ss",       "dl",         "bl",     "lb",           "sdlpl",      "sdbpl",
        "slssplll", "dsbbs",      "l",      "lpl",          "lplp",       "dlplp",
        "lplpl",    "dlplpl",     "lplplp", "dlplplp",      "lplplpl",    "dlplplpl",
        "lplplplp", "dlplplplpl", "lpdlp",  "sdlplsslplp",  "sdlplbplsl", "plplplplplplplplpl",
        "sps",      "spss",       "dspsl",  "sbs",          "slps",       "spslsps",
        "sslplp",   "ssslp",      "sslbl",  "sslplplplplpl"};
    const int lengths[] = {1, 2, 3, 4, 5, 7, 11, 17, 512};
    int total = 0;
    for (int n : lengths) {
        total += n;
    }
    // The baseline kernels, and the AVX2 ones where the processor has them.
    const bool before = wide::inUse();
    for (bool wideKernels : {false, true}) {
        if (wideKernels && !wide::available()) {
            continue;
        }
        wide::use(wideKernels);
        for (int channels : {1, 2}) {
            for (const char* layout : layouts) {
                Chain shared(channels, layout), plain(channels, layout);
                std::vector<float> a0 = signal(total, 1), a1 = signal(total, 2);
                std::vector<float> b0 = a0, b1 = a1;
                int at = 0;
                for (int n : lengths) {
                    float* a[2] = {a0.data() + at, a1.data() + at};
                    float* b[2] = {b0.data() + at, b1.data() + at};
                    shared.shared(a, n);
                    plain.oneByOne(b, n);
                    at += n;
                }
                const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(total);
                EXPECT_EQ(0, std::memcmp(a0.data(), b0.data(), bytes))
                    << wideKernels << " " << channels << " " << layout;
                if (channels == 2) {
                    EXPECT_EQ(0, std::memcmp(a1.data(), b1.data(), bytes)) << layout;
                } else {
                    EXPECT_EQ(a1, signal(total, 2)) << layout; // a mono pass leaves it alone
                }
                EXPECT_EQ(shared.state(), plain.state()) << channels << " " << layout;
            }
        }
    }
    wide::use(before);
}

// Every build has the wide kernels, the Windows DLLs included, and they are chosen wherever
// the processor and the operating system run AVX2 code; otherwise the comparison above would
// pass on the baseline kernels alone.
TEST(SharedPass, WideKernelsChosenWhereTheProcessorHasThem) {
#if defined(GRAVELMOR_WIDE_KERNELS_BUILT)
    __builtin_cpu_init();
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, wide::available());
    EXPECT_EQ(wide::available(), wide::inUse());
#else
    GTEST_SKIP() << "built without the wide kernels (GRAVELMOR_WIDE_KERNELS=OFF)";
#endif
}

TEST(SharedPass, BlockerStateStartsAgainAfterANonFiniteSample) {
    Chain chain(2, "dl");
    std::vector<float> left = signal(64, 3), right = signal(64, 4);
    // Only the left channel gets the NaN; the right one shows that clearing is done per channel.
    left[30] = std::numeric_limits<float>::quiet_NaN();
    float* p[2] = {left.data(), right.data()};
    chain.shared(p, 64);
    const std::vector<double> state = chain.state();
    // Shelf histories first (10 values), then the blocker's two states.
    EXPECT_EQ(state[0], 0.0);
    // The stereo shelf fills places 0 to 9, so 10 is the blocker's left state and 11 its right
    // one, which must have kept its value.
    EXPECT_EQ(state[10], 0.0);
    EXPECT_NE(state[11], 0.0);
}

} // namespace
} // namespace gravelmor::dsp
