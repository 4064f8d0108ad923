/*
 * Checks what the engine does around its DriveChain: working through long calls in chunks,
 * skipping silence, serving channel layouts, adding to the output, taking parameters from the
 * store and coping with bad samples or pointers. Tests set up the chain through chain(), send
 * signals through process() and compare whole buffers with same(). The chain's fade ramp serves as
 * a probe: it moves when the chain processes frames, so a ramp still at 0 shows that the chain was
 * skipped. Engines to be compared need equal settings and equal input from the start, because
 * filter history and ramp carry over between calls.
 */
#include "engine/GravelmorEngine.h"

#include "EngineTestSupport.h"
#include "dsp/DenormalGuard.h"
#include "framework/ParameterStore.h"

#include <cfloat>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace gravelmor::engine {
namespace {

using testing::configure;
using testing::Settings;
using testing::tone;

constexpr double rate = 44100.0;

// Puts the tone controls, the drive and the speaker to use, with style 2, for which ReferenceChain
// runs two more shapers, a shelf and a peak. State lost in one of these stages then shows in the
// output.
Settings loud() {
    Settings s;
    s.bass = 6.0f;
    s.mid = -4.0f;
    s.hi = 9.0f;
    s.drive = 85.0f;
    s.speaker = 1.0f;
    s.style = 2.0f;
    return s;
}

// The fill value makes a silent input, or a marker in an output that shows which samples a call
// wrote. frames() goes by the left channel, so both channels need the same length.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(int frames, float fill = 0.0f) : left(frames, fill), right(frames, fill) {}
    Stereo(std::vector<float> l, std::vector<float> r) : left(std::move(l)), right(std::move(r)) {}
    int frames() const { return static_cast<int>(left.size()); }
};

// Hands over both channel pointers whatever the engine's layout, moved on to frame at; at + n has
// to stay within both buffers. A nonzero accumulate adds to out instead of replacing it.
void process(GravelmorEngine& e, const Stereo& in, Stereo& out, int at, int n, int accumulate) {
    const float* ins[2] = {in.left.data() + at, in.right.data() + at};
    float* outs[2] = {out.left.data() + at, out.right.data() + at};
    e.processBlock(ins, outs, n, accumulate);
}

// Compares bits, so 0.0 and -0.0 differ, while a NaN equals another with the same bits. The size
// check comes first to keep memcmp within both buffers.
bool same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// With a maximum of 256 the 1000 frames are worked through as 256, 256, 256 and 232. History or
// ramp lost at a seam would show against the engine that takes them all at once.
TEST(GravelmorEngine, ChunksOfTheMaximumBlockSizeContinueTheState) {
    const Stereo in(tone(1000, rate, 0.5, 1), tone(1000, rate, 0.4, 2));
    GravelmorEngine whole(2, rate, 2, 1000);
    GravelmorEngine chunked(2, rate, 2, 256);
    configure(whole.chain(), loud());
    configure(chunked.chain(), loud());
    Stereo a(1000), b(1000);
    process(whole, in, a, 0, 1000, 0);
    process(chunked, in, b, 0, 1000, 0);
    EXPECT_TRUE(same(a.left, b.left));
    EXPECT_TRUE(same(a.right, b.right));
    EXPECT_EQ(whole.chain().fadeRamp(), chunked.chain().fadeRamp());
    // 1000 of the fade's 8820 frames give about 0.113. A ramp that started over with the last
    // chunk would only be at 232 / 8820, about 0.026.
    EXPECT_GT(chunked.chain().fadeRamp(), 0.1f);
}

TEST(GravelmorEngine, RandomBlockLengthsGiveTheSameOutputAsOneBlock) {
    // Longer than the 8820 frames of the fade, so blocks fall within the ramp, around its end and
    // after it.
    const int frames = 30000;
    const Stereo in(tone(frames, rate, 0.6, 3), tone(frames, rate, 0.5, 4));
    GravelmorEngine whole(2, rate, 2, frames);
    configure(whole.chain(), loud());
    Stereo reference(frames);
    process(whole, in, reference, 0, frames, 0);

    for (unsigned seed : {1u, 2u, 3u}) {
        GravelmorEngine pieces(2, rate, 2, 700);
        configure(pieces.chain(), loud());
        std::mt19937 rng(seed);
        // Mostly short blocks, down to one frame, some longer than the maximum block size.
        std::uniform_int_distribution<int> shortLength(1, 40), longLength(1, 2000);
        Stereo out(frames);
        for (int at = 0; at < frames;) {
            // About one draw in four takes a length of up to 2000 frames, which is as many as
            // three chunks of 700. The min cuts the last block down to what is left.
            const int n =
                std::min(frames - at, rng() % 4 == 0 ? longLength(rng) : shortLength(rng));
            process(pieces, in, out, at, n, 0);
            at += n;
        }
        EXPECT_TRUE(same(out.left, reference.left)) << seed;
        EXPECT_TRUE(same(out.right, reference.right)) << seed;
    }
}

TEST(GravelmorEngine, SilentChunksSkipTheChainInEveryLayout) {
    struct Layout {
        int inputs, outputs;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Layout l : {Layout{1, 1}, Layout{1, 2}, Layout{2, 2}}) {
        // -0.0 compares equal to 0.0, and a chunk made up of NaN has to count as silence too.
        for (float silence : {0.0f, -0.0f, nan}) {
            GravelmorEngine e(l.inputs, rate, l.outputs, 128);
            configure(e.chain(), loud());
            const Stereo quiet(300, silence);
            Stereo out(300, 0.75f);
            // Adding silence has to leave the 0.75 in place, while the replacing call after it has
            // to write positive zeros, whatever the sign of the input.
            process(e, quiet, out, 0, 300, 1);
            EXPECT_TRUE(same(out.left, std::vector<float>(300, 0.75f)));
            EXPECT_TRUE(same(out.right, std::vector<float>(300, 0.75f)));
            process(e, quiet, out, 0, 300, 0);
            EXPECT_TRUE(same(out.left, std::vector<float>(300, 0.0f))) << l.inputs << l.outputs;
            // The unused second output of the mono layout is not the engine's to write.
            EXPECT_TRUE(same(out.right, std::vector<float>(300, l.outputs == 2 ? 0.0f : 0.75f)));
            EXPECT_EQ(e.chain().fadeRamp(), 0.0f);

            // The chain state did not move: the first sound matches a fresh engine's.
            GravelmorEngine fresh(l.inputs, rate, l.outputs, 128);
            configure(fresh.chain(), loud());
            const Stereo sound(tone(300, rate), tone(300, rate, 0.3, 9));
            Stereo a(300), b(300);
            process(e, sound, a, 0, 300, 0);
            process(fresh, sound, b, 0, 300, 0);
            EXPECT_TRUE(same(a.left, b.left));
            EXPECT_TRUE(same(a.right, b.right));
        }
    }
}

TEST(GravelmorEngine, OneNonSilentSampleAnywhereRunsTheChain) {
    GravelmorEngine e(2, rate, 2, 256);
    configure(e.chain(), loud());
    Stereo in(256);
    // The single sample sits late in the second channel, so a scan that looked only at the left
    // channel or at the first frames would take the chunk for silent.
    in.right[200] = 1e-3f;
    Stereo out(256, 0.5f);
    process(e, in, out, 0, 256, 0);
    EXPECT_GT(e.chain().fadeRamp(), 0.0f);
}

TEST(GravelmorEngine, MonoToStereoGivesIdenticalOutputsEqualToMono) {
    const int frames = 5000;
    // The engines with one input have to ignore the constant 0.9 in the right channel. If it
    // leaked in, their output would no longer match that of the stereo engine, which gets the left
    // signal twice.
    const Stereo in(tone(frames, rate), std::vector<float>(frames, 0.9f));
    GravelmorEngine mono(1, rate, 1, 512);
    GravelmorEngine wide(1, rate, 2, 512);
    GravelmorEngine stereo(2, rate, 0, 512); // 0 outputs: as many as inputs
    EXPECT_EQ(stereo.numOutputs(), 2);
    EXPECT_EQ(wide.chain().layout(), DriveChain::Layout::MonoToStereo);
    for (GravelmorEngine* e : {&mono, &wide, &stereo}) {
        configure(e->chain(), loud());
    }
    Stereo a(frames), b(frames), c(frames);
    process(mono, in, a, 0, frames, 0);
    process(wide, in, b, 0, frames, 0);
    const Stereo twin(in.left, in.left);
    process(stereo, twin, c, 0, frames, 0);
    EXPECT_TRUE(same(b.left, b.right));
    EXPECT_TRUE(same(b.left, a.left));
    // Both channels through the paired filters equal one channel on its own.
    EXPECT_TRUE(same(c.left, a.left));
    EXPECT_TRUE(same(c.right, a.left));
}

TEST(GravelmorEngine, AccumulatingAddsTheReplacingResult) {
    const int frames = 3000;
    const Stereo in(tone(frames, rate, 0.5, 5), tone(frames, rate, 0.5, 6));
    GravelmorEngine replacing(2, rate, 2, 512);
    GravelmorEngine accumulating(2, rate, 2, 512);
    configure(replacing.chain(), loud());
    configure(accumulating.chain(), loud());
    Stereo r(frames), acc(tone(frames, rate, 0.2, 7), tone(frames, rate, 0.2, 8));
    // Copied first, because the accumulating call writes its sums over acc.
    const Stereo before = acc;
    process(replacing, in, r, 0, frames, 0);
    process(accumulating, in, acc, 0, frames, 1);
    EXPECT_EQ(accumulating.accumulating(), 1);
    for (int i = 0; i < frames; ++i) {
        // Equality is exact: the expected value is a single addition rounded once to float.
        ASSERT_EQ(acc.left[i], static_cast<float>(double(before.left[i]) + r.left[i])) << i;
        ASSERT_EQ(acc.right[i], static_cast<float>(double(before.right[i]) + r.right[i])) << i;
    }
}

// The effect's eight parameters, as the store holds them.
std::unique_ptr<ParameterStore> effectStore() {
    // The row number is the parameter index, which the tests use directly: 3 is Drive, 4 Input, 6
    // Speaker and 7 Style.
    auto store = std::make_unique<ParameterStore>(8);
    const struct {
        const char* name;
        const char* label;
        float min, max, step, value;
    } table[8] = {{"Bass", "dB", -15, 15, 0.1f, 0},  {"Mid", "dB", -15, 15, 0.1f, 0},
                  {"Hi", "dB", -15, 15, 0.1f, 0},    {"Drive", "%", 0, 100, 0.1f, 50},
                  {"Input", "dB", -15, 15, 0.1f, 0}, {"Output", "dB", -15, 15, 0.1f, 0},
                  {"Speaker", "", 0, 1, 1.0f, 0},    {"Style", "", 0, 5, 1.0f, 0}};
    for (int i = 0; i < 8; ++i) {
        // The call takes the value before the range and the label before the name, unlike the
        // table's columns, so a row cannot be passed in its own order.
        store->defineParameter(i, table[i].value, table[i].min, table[i].max, table[i].step,
                               table[i].label, table[i].name, 1, 1, 4);
    }
    return store;
}

TEST(GravelmorEngine, ApplyParametersTakesOnlyChangedValues) {
    auto store = effectStore();
    GravelmorEngine e(2, rate, 2, 64);
    // The first pass over a newly defined store has to leave no change marks behind. The initial
    // drive of 50 % is 9 dB, a gain of about 2.82.
    e.applyParameters(*store);
    EXPECT_EQ(store->changedCount(), 0);
    EXPECT_EQ(e.chain().style(), 0);
    EXPECT_FLOAT_EQ(e.chain().driveGain(), static_cast<float>(std::pow(10.0, 50 * 0.18f * 0.05f)));

    // Run a little so that the fade has moved, then change Style and Input only.
    const Stereo in(tone(64, rate), tone(64, rate));
    Stereo out(64);
    process(e, in, out, 0, 64, 0);
    const float ramp = e.chain().fadeRamp();
    ASSERT_GT(ramp, 0.0f);
    // 4.9 has to truncate to style 4, and -6 dB is ten to the power -0.3, about 0.501. The ramp
    // check below watches that drive is not changed along with them.
    store->setValue(7, 4.9f);
    store->setValue(4, -6.0f);
    EXPECT_EQ(store->changedCount(), 2);
    e.applyParameters(*store);
    EXPECT_EQ(store->changedCount(), 0);
    EXPECT_FALSE(store->isChanged(7));
    EXPECT_EQ(e.chain().style(), 4);
    EXPECT_FLOAT_EQ(e.chain().inputGain(), 0.5011872f);
    EXPECT_EQ(e.chain().fadeRamp(), ramp); // Drive did not change

    store->setValue(3, 90.0f);
    e.applyParameters(*store);
    EXPECT_EQ(e.chain().fadeRamp(), 0.0f);
    EXPECT_FLOAT_EQ(e.chain().driveGain(), static_cast<float>(std::pow(10.0, 90 * 0.18f * 0.05f)));

    // A store whose count says nothing changed is not read.
    store->setValue(6, 1.0f);
    // Takes the mark away but leaves the value 1 in the store, so the next pass has to miss it.
    // markAllChanged() then brings it through without another setValue().
    store->clearChanged(6);
    e.applyParameters(*store);
    EXPECT_EQ(e.chain().speakerOn(), 0);
    store->markAllChanged();
    e.applyParameters(*store);
    EXPECT_EQ(e.chain().speakerOn(), 1);
}

TEST(GravelmorEngine, NoFramesAndMissingBuffersAreHandled) {
    GravelmorEngine e(2, rate, 2, 64);
    configure(e.chain(), loud());
    const Stereo in(tone(64, rate), tone(64, rate));
    Stereo out(64, 0.25f);
    // A count of zero or less has to leave the output as it was, even in replacing mode.
    for (int frames : {0, -1, -1000}) {
        process(e, in, out, 0, frames, 0);
        EXPECT_TRUE(same(out.left, std::vector<float>(64, 0.25f))) << frames;
    }
    // No input pointers at all, or one missing: silence, never a read.
    float* outs[2] = {out.left.data(), out.right.data()};
    e.processBlock(nullptr, outs, 64, 0);
    EXPECT_TRUE(same(out.left, std::vector<float>(64, 0.0f)));
    const float* oneMissing[2] = {in.left.data(), nullptr};
    // Filled again so that the zeros checked below must come from the next call and cannot be left
    // over from the one before.
    std::fill(out.right.begin(), out.right.end(), 0.25f);
    e.processBlock(oneMissing, outs, 64, 0);
    EXPECT_TRUE(same(out.right, std::vector<float>(64, 0.0f)));
    // Missing outputs are skipped.
    const float* ins[2] = {in.left.data(), in.right.data()};
    // The inputs are real in both calls, so the chain has sound to work on although one output or
    // both are absent.
    float* oneOut[2] = {out.left.data(), nullptr};
    e.processBlock(ins, oneOut, 64, 0);
    e.processBlock(ins, nullptr, 64, 0);
    EXPECT_EQ(e.chain().fadeRamp() > 0.0f, true);
}

TEST(GravelmorEngine, UnservedLayoutsNarrowWithoutAddressingMoreChannels) {
    struct Case {
        int inputs, outputs, servedInputs, servedOutputs;
    };
    // The columns are the inputs and outputs asked for, then those served. Channels are capped at
    // two and raised to at least one, 0 outputs means as many as inputs, and two inputs into one
    // output fall back to mono. Asking for 8 and 0 therefore gives 2 and 2.
    const Case cases[] = {{2, 1, 1, 1}, {3, 3, 2, 2}, {8, 0, 2, 2}, {0, 0, 1, 1}, {1, 5, 1, 2}};
    for (const Case& c : cases) {
        GravelmorEngine e(c.inputs, rate, c.outputs, 32);
        EXPECT_EQ(e.numInputs(), c.servedInputs) << c.inputs << "x" << c.outputs;
        EXPECT_EQ(e.numOutputs(), c.servedOutputs) << c.inputs << "x" << c.outputs;
    }
    // Two inputs, one output: only the pointers that exist are read or written.
    GravelmorEngine e(2, rate, 1, 32);
    configure(e.chain(), loud());
    const std::vector<float> in = tone(32, rate);
    std::vector<float> out(32);
    // The arrays hold one pointer each, so looking up a second channel would read past their end.
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    e.processBlock(ins, outs, 32, 0);
    EXPECT_GT(e.chain().fadeRamp(), 0.0f);
}

TEST(GravelmorEngine, EverySampleRateGivesFiniteOutput) {
    const double rates[] = {8000.0,   11025.0,  16000.0,  22050.0,  32000.0,  44100.0,
                            48000.0,  88200.0,  96000.0,  176400.0, 192000.0, 352800.0,
                            384000.0, 705600.0, 768000.0, 45678.0,  8001.0};
    // The rates start at 8000, where the 4000 Hz that ReferenceChain gives the speaker shelves is
    // exactly half the sample rate, and go up to 768000, with uneven ones such as 45678 among
    // them.
    for (double sr : rates) {
        for (int style = 0; style < 6; ++style) {
            GravelmorEngine e(2, sr, 2, 512);
            Settings s;
            // Tone controls, drive and input stand at the top of the ranges in effectStore(), to
            // push the filters and shapers as far as the settings allow.
            s.bass = 15.0f;
            s.mid = 15.0f;
            s.hi = 15.0f;
            s.drive = 100.0f;
            s.input = 15.0f;
            s.speaker = 1.0f;
            s.style = float(style);
            configure(e.chain(), s);
            const int frames = 4096;
            const Stereo in(tone(frames, sr, 1.0, 1), tone(frames, sr, 1.0, 2));
            Stereo out(frames);
            process(e, in, out, 0, frames, 0);
            // Without this flag an output of plain zeros would pass as finite. At 768000 Hz the
            // 4096 frames take the fade only to about 0.027, so the test asks for a nonzero sample
            // and not for a level.
            bool sound = false;
            for (int i = 0; i < frames; ++i) {
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                    << sr << " style " << style << " frame " << i;
                sound = sound || out.left[i] != 0.0f;
            }
            EXPECT_TRUE(sound) << sr;
        }
    }
}

TEST(GravelmorEngine, NonFiniteInputDoesNotPoisonTheChain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        GravelmorEngine e(2, rate, 2, 256);
        configure(e.chain(), loud());
        Stereo in(tone(256, rate), tone(256, rate));
        // The bad samples sit among good ones, so the chunk is not silent and the chain has to
        // process it. Each channel gets its own at a different frame.
        in.left[100] = bad;
        in.right[7] = bad;
        Stereo out(256);
        process(e, in, out, 0, 256, 0);
        // A bad sample spreads through the chunk it arrives in; each filter clears its output
        // histories at the chunk's end and its input histories once clean input has moved
        // through, so within a chunk per filter in series the output is clean again.
        const int frames = 256 * 16;
        const Stereo clean(tone(frames, rate), tone(frames, rate));
        Stereo after(frames);
        process(e, clean, after, 0, frames, 0);
        // Going by ReferenceChain, style 2 with the speaker on has eight filters in series: the DC
        // blocker, three tone filters, a shelf, a peak and two speaker shelves. Twelve chunks
        // leave room beyond that, and the last four of the sixteen are checked.
        for (int i = 256 * 12; i < frames; ++i) {
            ASSERT_TRUE(std::isfinite(after.left[i]) && std::isfinite(after.right[i]))
                << bad << " frame " << i;
        }
        EXPECT_TRUE(std::isfinite(e.chain().fadeRamp()));
    }
}

#if defined(GRAVELMOR_HAVE_MXCSR)
TEST(GravelmorEngine, ProcessesWithDenormalsFlushedAndRestoresTheCallersState) {
    // The status flags below bit 6 are sticky results of arithmetic, not control state.
    constexpr unsigned controlBits = ~0x3Fu;
    const unsigned before = _mm_getcsr();
    // Both flags are off for the caller, so the engine has to turn them on itself, and a missing
    // restore would show in the control bits.
    const unsigned callerState =
        before & ~(dsp::DenormalGuard::flushToZero | dsp::DenormalGuard::denormalsAreZero);
    _mm_setcsr(callerState);
    // Denormal input reads as zero inside the call, so the chunk is silent.
    GravelmorEngine e(2, rate, 2, 128);
    configure(e.chain(), loud());
    // A quarter of the smallest normal float is a denormal and not zero, so it becomes silence
    // only if denormals are read as zero.
    Stereo tiny(128, FLT_MIN / 4.0f);
    Stereo out(128, 0.5f);
    process(e, tiny, out, 0, 128, 0);
    EXPECT_EQ(_mm_getcsr() & controlBits, callerState & controlBits);
    EXPECT_TRUE(same(out.left, std::vector<float>(128, 0.0f)));
    EXPECT_EQ(e.chain().fadeRamp(), 0.0f);

    // The smallest normal input is sound and gives finite output.
    Stereo smallest(128, FLT_MIN);
    // The right channel takes the same magnitude with a minus sign, so both signs of the smallest
    // normal value are covered.
    smallest.right.assign(128, -FLT_MIN);
    process(e, smallest, out, 0, 128, 0);
    EXPECT_EQ(_mm_getcsr() & controlBits, callerState & controlBits);
    EXPECT_GT(e.chain().fadeRamp(), 0.0f);
    for (int i = 0; i < 128; ++i) {
        EXPECT_TRUE(std::isfinite(out.left[i]));
    }
    // Gives the thread its own mode back for later tests. The checks above are EXPECTs, which
    // carry on after a failure; a failing ASSERT would return before this line.
    _mm_setcsr(before);
}
#endif

TEST(GravelmorEngine, ReportsNoLatencyAndHooksDoNothing) {
    GravelmorEngine e(1, 48000.0, 0, 100);
    EXPECT_EQ(e.latency(), 0);
    EXPECT_EQ(e.resume(), 0);
    EXPECT_EQ(e.suspend(), 0);
    EXPECT_EQ(e.sampleRate(), 48000.0);
    EXPECT_EQ(e.chain().sampleRate(), 48000);
    // 0 outputs were asked for, which means as many as the one input.
    EXPECT_EQ(e.numOutputs(), 1);
    EXPECT_EQ(e.maxBlockSize(), 100);
    // The fade takes 0.2 seconds at this rate too: 0.2 * 48000 is 9600 frames.
    EXPECT_FLOAT_EQ(e.chain().fadeStep(), 1.0f / 9600.0f);
}

} // namespace
} // namespace gravelmor::engine
