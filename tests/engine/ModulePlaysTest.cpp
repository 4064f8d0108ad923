// The module loaded from its file and played through its record, as a host plays it.
#include "kyxhost/HostCallbackRecorder.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

// The block size announced by activated(), and the longest stretch that play() hands over in one
// process call.
constexpr int blockFrames = 512;

// Sample i is amplitude * sin(2 * pi * frequency * i / rate), worked out in double and narrowed to
// float last.
std::vector<float> tone(int frames, double rate, double frequency, double amplitude) {
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    }
    return v;
}

// Channel buffers with pointer arrays, inputs holding a tone.
struct Channels {
    // Channel c carries 110 * (c + 1) Hz, so 110, 220, 330 and so on: the inputs differ, and a
    // mix-up between channels changes the samples.
    Channels(int count, int frames, double rate = 44100.0) {
        for (int c = 0; c < count; ++c) {
            in.push_back(tone(frames, rate, 110.0 * (c + 1), 0.5));
            out.emplace_back(static_cast<std::size_t>(frames), 0.0f);
        }
        for (int c = 0; c < count; ++c) {
            ins.push_back(in[c].data());
            outs.push_back(out[c].data());
        }
    }
    std::vector<std::vector<float>> in, out;
    // These point into in and out, so a copied Channels would still lead to the buffers of the one
    // it was copied from.
    std::vector<float*> ins, outs;
};

bool finite(const std::vector<float>& v) {
    for (float s : v) {
        if (!std::isfinite(s)) {
            return false;
        }
    }
    return true;
}

// A sample that is not a number is passed over, because std::max keeps p when the comparison
// fails. Tests that care call finite() as well. A start at or past the end gives 0.
float peak(const std::vector<float>& v, std::size_t from = 0) {
    float p = 0.0f;
    for (std::size_t i = from; i < v.size(); ++i) {
        p = std::max(p, std::fabs(v[i]));
    }
    return p;
}

// Loads the module anew for each test. The instances are locals of the test bodies, so they are
// gone before the module member is destroyed.
class ModulePlays : public ::testing::Test {
protected:
    ModulePlays() : module(kyxhost::Module::load(GRAVELMOR_MODULE_PATH)) {}

    // resume() comes last, so that the activation already finds the rate and the block size in
    // place.
    std::unique_ptr<kyxhost::Instance> activated(float rate = 44100.0f) {
        auto fx = module.instantiate();
        fx->setSampleRate(rate);
        fx->setBlockSize(blockFrames);
        fx->resume();
        return fx;
    }

    // Processes `frames` in blocks of the block size.
    static void play(kyxhost::Instance& fx, Channels& ch, int frames, bool accumulate) {
        // The last block may be shorter: 44100 frames make 86 blocks of 512 and one of 68. The
        // channel pointers are moved on by `at` for each block, so the module sees one continuous
        // signal.
        for (int at = 0; at < frames; at += blockFrames) {
            const int n = std::min(blockFrames, frames - at);
            std::vector<float*> ins, outs;
            for (float* p : ch.ins) {
                ins.push_back(p + at);
            }
            for (float* p : ch.outs) {
                outs.push_back(p + at);
            }
            if (accumulate) {
                fx.processAccumulate(ins.data(), outs.data(), n);
            } else {
                fx.processReplace(ins.data(), outs.data(), n);
            }
        }
    }

    kyxhost::Module module;
};

TEST_F(ModulePlays, EveryFactoryProgramSoundsAndAccumulatingAddsTheReplacingResult) {
    const int frames = 44100; // a second: well past the fade-in
    for (int program = 0; program < 8; ++program) {
        // Two separate instances get the same program and the same input from the same starting
        // state, so their outputs can be compared frame by frame.
        auto replacing = activated();
        auto accumulating = activated();
        replacing->setProgram(program);
        accumulating->setProgram(program);
        EXPECT_EQ(replacing->record().latency, 0);
        Channels r(2, frames), a(2, frames);
        // What the accumulating host's buffers held before.
        for (int c = 0; c < 2; ++c) {
            // Tones of 1000 and 1001 Hz rather than silence, so that accumulating over them
            // differs from overwriting them.
            const std::vector<float> t = tone(frames, 44100.0, 1000.0 + c, 0.25);
            std::copy(t.begin(), t.end(), a.out[c].begin());
        }
        // Copied before play() changes the buffers, as the sum below needs the old content.
        const std::vector<std::vector<float>> held = a.out;
        play(*replacing, r, frames, false);
        play(*accumulating, a, frames, true);
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(finite(r.out[c])) << "program " << program;
            // Looks at the second half only, from half a second on, where the fade-in no longer
            // lowers the level.
            EXPECT_GT(peak(r.out[c], frames / 2), 0.01f) << "program " << program;
            for (int i = 0; i < frames; ++i) {
                // The sum is made in double and rounded once to float. The comparison is exact, so
                // the module has to arrive at the same rounded value.
                const float expected = static_cast<float>(double(held[c][i]) + r.out[c][i]);
                ASSERT_EQ(a.out[c][i], expected) << "program " << program << " frame " << i;
            }
        }
    }
}

TEST_F(ModulePlays, ParameterChangesReachTheEngineBetweenBlocks) {
    auto fx = activated();
    Channels quiet(2, 22050), loud(2, 22050);
    play(*fx, quiet, 22050, false);
    fx->setParameter(5, 1.0f); // Output +15 dB
    fx->setParameter(3, 0.0f); // Drive 0: the output fades in again
    play(*fx, loud, 22050, false);
    EXPECT_EQ(loud.out[0][0], 0.0f);
    // Both peaks come from the second quarter second of their runs, frames 11025 to 22049, after
    // the fade-in of a fifth of a second (8820 frames).
    EXPECT_GT(peak(loud.out[0], 11025), 2.0f * peak(quiet.out[0], 11025));
}

TEST_F(ModulePlays, ARebuildFadesInFromSilence) {
    auto fx = activated(44100.0f);
    Channels before(2, 22050);
    play(*fx, before, 22050, false);
    // A sample-rate change rebuilds the engine at once: its output starts again from silence
    // and rises over a fifth of a second.
    fx->setSampleRate(48000.0f);
    // A fifth of a second at the new rate: 48000 / 5.
    const int fade = 9600;
    Channels after(2, 3 * fade, 48000.0);
    play(*fx, after, 3 * fade, false);
    EXPECT_EQ(after.out[0][0], 0.0f);
    const std::vector<float>& out = after.out[0];
    // A window is 960 frames, a little over two periods of the 110 Hz input (about 436 frames
    // each), so its peak follows the level and not the phase of the wave.
    auto windowPeak = [&](int from) {
        return peak(std::vector<float>(out.begin() + from, out.begin() + from + fade / 10));
    };
    // The last third of the run, frames 19200 to 28799, stands for the full level.
    const float settled = peak(out, 2 * fade);
    // The limits leave room around a straight ramp. It would reach 0.1 at the end of the first
    // window and 0.5 at the end of the second, which covers frames 3840 to 4799. The third window
    // starts at 10560, after the fade.
    EXPECT_LT(windowPeak(0), 0.15f * settled);
    EXPECT_LT(windowPeak(fade / 2 - fade / 10), 0.6f * settled);
    EXPECT_GT(windowPeak(fade + fade / 10), 0.8f * settled);
}

#if defined(__SSE2__)
TEST_F(ModulePlays, TheHostsFloatingPointControlStateComesBack) {
    auto fx = activated();
    // Flush-to-zero and denormals-are-zero off, as a host may keep them; the status flags in
    // the low six bits are results, not control state.
    constexpr unsigned controlBits = ~0x3Fu;
    const unsigned before = _mm_getcsr();
    // Clears bit 15 (flush-to-zero) and bit 6 (denormals-are-zero) and leaves the rest as the
    // thread had it.
    const unsigned hostState = before & ~0x8040u;
    _mm_setcsr(hostState);
    Channels ch(2, 2048);
    play(*fx, ch, 2048, false);
    play(*fx, ch, 2048, true);
    // Read before the thread's own state is put back, and put back before the expectations, so
    // that a failing one leaves no altered state behind.
    const unsigned after = _mm_getcsr();
    _mm_setcsr(before);
    EXPECT_EQ(after & controlBits, hostState & controlBits);
    EXPECT_GT(peak(ch.out[0]), 0.01f);
}
#endif

TEST_F(ModulePlays, ABlockLongerThanTheBlockSizeRebuildsFirst) {
    // No activation at all: the long block itself configures the effect.
    auto fx = module.instantiate();
    Channels ch(2, 4096);
    // 4096 frames in one call, with neither a rate nor a block size set before.
    fx->processReplace(ch.ins.data(), ch.outs.data(), 4096);
    EXPECT_TRUE(finite(ch.out[0]));
    EXPECT_GT(peak(ch.out[0]), 0.01f);
}

TEST_F(ModulePlays, NoFramesDoNothing) {
    auto fx = activated();
    Channels ch(2, 16);
    std::fill(ch.out[0].begin(), ch.out[0].end(), 0.5f);
    // Negative counts are tried along with zero, through both process calls. The 0.5 laid down
    // above has to survive them all.
    for (int frames : {0, -1, -512}) {
        fx->processReplace(ch.ins.data(), ch.outs.data(), frames);
        fx->processAccumulate(ch.ins.data(), ch.outs.data(), frames);
    }
    EXPECT_EQ(ch.out[0], std::vector<float>(16, 0.5f));
}

TEST_F(ModulePlays, ChannelsBeyondTwoAreSilencedOrLeftAlone) {
    auto fx = module.instantiate();
    fx->setBlockSize(blockFrames);
    ASSERT_EQ(fx->setArrangement(6), 1);
    // The six channels take effect with a rebuild for them (a resume would build for the
    // record's two again).
    fx->setSampleRate(44100.0f);
    for (bool accumulate : {false, true}) {
        Channels ch(6, 8192);
        for (int c = 0; c < 6; ++c) {
            // A value that is neither silence nor likely output: afterwards 0.0 means the channel
            // was cleared and 0.125 that it was not touched.
            std::fill(ch.out[c].begin(), ch.out[c].end(), 0.125f);
        }
        // The same instance serves both passes, so the accumulating one carries on from the
        // replacing one.
        play(*fx, ch, 8192, accumulate);
        for (int c = 0; c < 2; ++c) {
            EXPECT_GT(peak(ch.out[c], 4096), 0.2f) << c;
        }
        for (int c = 2; c < 6; ++c) {
            EXPECT_EQ(ch.out[c], std::vector<float>(8192, accumulate ? 0.125f : 0.0f))
                << "channel " << c << (accumulate ? " accumulating" : " replacing");
        }
    }
}

TEST_F(ModulePlays, AHostThatConnectsNoInputGetsSilence) {
    auto host = std::make_shared<kyxhost::HostCallbackRecorder>();
    host->setInputConnected(0, false);
    host->setInputConnected(1, false);
    auto fx = module.instantiate(host);
    fx->setSampleRate(44100.0f);
    fx->setBlockSize(blockFrames);
    fx->resume();
    // Missing input pointers: a read through them would crash.
    std::vector<float> out0(blockFrames, 0.5f), out1(blockFrames, 0.5f);
    float* ins[2] = {nullptr, nullptr};
    float* outs[2] = {out0.data(), out1.data()};
    fx->processReplace(ins, outs, blockFrames);
    EXPECT_EQ(out0, std::vector<float>(blockFrames, 0.0f));
    EXPECT_EQ(out1, std::vector<float>(blockFrames, 0.0f));
    // Here even the array of input pointers is missing. Silence added to the zeros from the call
    // before leaves zeros.
    fx->processAccumulate(nullptr, outs, blockFrames);
    EXPECT_EQ(out0, std::vector<float>(blockFrames, 0.0f));
}

TEST_F(ModulePlays, OneConnectedInputFeedsBothOutputs) {
    auto host = std::make_shared<kyxhost::HostCallbackRecorder>();
    host->setInputConnected(1, false);
    auto fx = module.instantiate(host);
    fx->setSampleRate(44100.0f);
    fx->setBlockSize(blockFrames);
    fx->resume();
    Channels ch(2, 8192);
    ch.ins[1] = nullptr; // never read
    play(*fx, ch, 8192, false);
    // Exact equality: with input 1 unconnected, both outputs must carry the same samples, made
    // from input 0.
    EXPECT_EQ(ch.out[0], ch.out[1]);
    EXPECT_GT(peak(ch.out[0], 4096), 0.2f);
}

TEST_F(ModulePlays, EverySampleRateGivesFiniteSound) {
    const float rates[] = {8000.0f,   11025.0f,  22050.0f,   32000.0f,  44100.0f,
                           48000.0f,  88200.0f,  96000.0f,   176400.0f, 192000.0f,
                           384000.0f, 768000.0f, 45678.901f, 8001.0f};
    for (float rate : rates) {
        auto fx = activated(rate);
        // Parameters 0, 1, 2 and 6 go to the top of their normalised range, to strain the engine
        // at each rate.
        fx->setParameter(0, 1.0f);
        fx->setParameter(1, 1.0f);
        fx->setParameter(2, 1.0f);
        fx->setParameter(6, 1.0f);
        // 0.3 seconds at any rate, from 2400 frames at 8000 Hz to 230400 at 768000 Hz. The second
        // half thus reaches past the fade-in.
        const int frames = static_cast<int>(rate * 0.3f);
        Channels ch(2, frames, rate);
        play(*fx, ch, frames, false);
        EXPECT_TRUE(finite(ch.out[0]) && finite(ch.out[1])) << rate;
        EXPECT_GT(peak(ch.out[0], frames / 2), 0.01f) << rate;
    }
}

TEST_F(ModulePlays, ARateThatIsNoPositiveNumberIsIgnored) {
    auto reference = activated(48000.0f);
    auto fx = activated(48000.0f);
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        fx->setSampleRate(bad);
        // Resuming after each bad rate gives a wrongly stored one the chance to take effect.
        fx->resume();
    }
    Channels a(2, 4096), b(2, 4096);
    play(*reference, a, 4096, false);
    play(*fx, b, 4096, false);
    // Sample for sample the same as an instance that never heard of the bad rates.
    EXPECT_EQ(a.out[0], b.out[0]);
    EXPECT_TRUE(finite(b.out[0]));
    EXPECT_GT(peak(b.out[0]), 0.01f);
}

} // namespace
