/*
 * Checks the chain bit for bit against ReferenceChain, which wires the same DSP pieces together by
 * hand, and then checks how it truncates styles, fades in, turns settings into gains and looks up
 * style names. Where the two are compared, both get the same tone() input in equal chunks, so
 * their filter histories advance in step. Settings reach the chain through configure() and the
 * reference through its constructor, before the first chunk. A drive change in mid-stream has to
 * be made on both at the same frame, since it alters the shapers and restarts the fade.
 */
#include "engine/DriveChain.h"

#include "EngineTestSupport.h"
#include "engine/StyleTable.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace gravelmor::engine {
namespace {

using testing::configure;
using testing::Settings;
using testing::tone;

constexpr int rate = 44100;

// The chain assembled by hand from the DSP pieces, one style at a time in signal order, as a
// reference for the stage layout.
class ReferenceChain {
public:
    // The gains are ten to the power dB / 20, written as dB * 0.05f: 2 dB gives about 1.259 and -1
    // dB about 0.891. The mixture of double and float matters down to the last bit, so tidying a
    // constant could break the memcmp in the first test. With fade false the output is scaled by 1
    // instead of the ramp.
    ReferenceChain(int channels, const Settings& s, bool fade = true)
        : fade_(fade), channels_(channels), shaper1_(channels), shaper2_(channels),
          shaper3_(channels), dc_(channels), bass_(channels, rate, 600.0f, s.bass),
          mid_(channels, rate, 1200.0f, s.mid, 5.33f), high_(channels, rate, 2500.0f, s.hi),
          ls500_(channels, rate, 500.0f, -10.0f), ls400_(channels, rate, 400.0f, -15.0f),
          pk120_(channels, rate, 120.0f, 6.0f, 5.33f), pk500_(channels, rate, 500.0f, -6.0f, 5.33f),
          pk1069_(channels, rate, 1069.0f, -8.6f, 4.33f),
          speakerA_(channels, rate, 4000.0f, -15.0f), speakerB_(channels, rate, 4000.0f, -15.0f),
          style_(static_cast<int>(s.style)), speaker_(s.speaker != 0.0f),
          inputGain_(static_cast<float>(std::pow(10.0, double(s.input) * 0.05f))),
          outputGain_(static_cast<float>(std::pow(10.0, double(s.output) * 0.05f))) {
        setDrive(s.drive);
    }

    // Percent becomes decibels at 0.18 dB per point and then a linear factor: 70 gives 12.6 dB,
    // about 4.27. The ramp goes back to 0 even when the amount is the same as before, and since
    // the constructor calls this too, a new reference starts faded out.
    void setDrive(float amount) {
        const float g = static_cast<float>(std::pow(10.0, double(amount) * 0.18f * 0.05f));
        shaper1_.setDrive(g);
        shaper2_.setDrive(g);
        shaper3_.setDrive(g);
        ramp_ = 0.0f;
    }

    // Processes one chunk in place.
    void run(std::vector<std::vector<float>>& ch, int frames) {
        // One pointer array serves as input and output, so a stage overwrites the samples that the
        // next one reads. In mono the second pointer is null and the loops stop at channels_.
        float* p[2] = {ch[0].data(), channels_ == 2 ? ch[1].data() : nullptr};
        const float* const* r = p;
        for (int c = 0; c < channels_; ++c) {
            for (int i = 0; i < frames; ++i) {
                // Gain and offset are rounded to float in two separate steps; joining them in one
                // expression would round once and could change the last bit. The offset goes in
                // ahead of the first shaper, and dc_ follows that shaper directly.
                p[c][i] = static_cast<float>(double(inputGain_) * p[c][i]);
                p[c][i] = static_cast<float>(double(p[c][i]) + double(0.053f));
            }
        }
        shaper1_.process(r, p, frames);
        dc_.process(r, p, frames);
        bass_.process(r, p, frames);
        mid_.process(r, p, frames);
        high_.process(r, p, frames);
        using Stage = std::function<void()>;
        const Stage sh2 = [&] { shaper2_.process(r, p, frames); };
        const Stage sh3 = [&] { shaper3_.process(r, p, frames); };
        const Stage ls400 = [&] { ls400_.process(r, p, frames); };
        const Stage ls500 = [&] { ls500_.process(r, p, frames); };
        const Stage pk120 = [&] { pk120_.process(r, p, frames); };
        const Stage pk500 = [&] { pk500_.process(r, p, frames); };
        const Stage pk1069 = [&] { pk1069_.process(r, p, frames); };
        // One row per style, indexed by the style number, with the stages in the order they run.
        // The order matters because a waveshaper is not linear: a shelf ahead of it changes what
        // gets shaped, as in style 4, while one after it only colours the result. The caller keeps
        // style_ within 0 to 5.
        const std::vector<Stage> voicing[6] = {
            {ls400},
            {sh2, ls400},
            {sh2, sh3, ls400, pk1069},
            {sh2, pk120, sh3},
            {ls500, sh2, sh3, ls400},
            {pk500, sh2, sh3, ls400},
        };
        for (const Stage& stage : voicing[style_]) {
            stage();
        }
        // Two shelves with the same setting run in series, so their cuts add up to 30 dB. They are
        // separate objects because each needs its own history.
        if (speaker_) {
            speakerA_.process(r, p, frames);
            speakerB_.process(r, p, frames);
        }
        // Frames form the outer loop so that both channels of a frame get the same ramp value. The
        // ramp is applied before it is stepped, which makes the first frame after a reset exactly
        // 0.
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels_; ++c) {
                const float ramp = fade_ ? ramp_ : 1.0f;
                p[c][i] = static_cast<float>(double(ramp) * outputGain_ * p[c][i]);
            }
            ramp_ = std::min(static_cast<float>(double(ramp_) + step_), 1.0f);
        }
    }

private:
    bool fade_;
    int channels_;
    dsp::Waveshaper shaper1_, shaper2_, shaper3_;
    dsp::DcBlocker dc_;
    dsp::LowShelfFilter bass_;
    dsp::PeakFilter mid_;
    dsp::HighShelfFilter high_;
    dsp::LowShelfFilter ls500_, ls400_;
    dsp::PeakFilter pk120_, pk500_, pk1069_;
    dsp::HighShelfFilter speakerA_, speakerB_;
    int style_;
    bool speaker_;
    float inputGain_, outputGain_;
    float ramp_ = 0.0f;
    // The fade lasts 0.2 seconds: the step is 1 / 8820 at 44100 Hz, so the ramp reaches 1 after
    // about 8820 frames, where std::min holds it.
    float step_ = static_cast<float>(1.0 / (0.2f * rate));
};

// The 3000 frames split into five chunks of 512 and a last one of 440, so a short final chunk is
// covered too. The fade only gets to about 0.34 in that time, which puts the ramp arithmetic of
// both sides under the comparison as well.
TEST(DriveChain, EveryStyleRunsItsStagesInSignalOrder) {
    const int frames = 3000;
    const int chunk = 512;
    for (int style = 0; style < StyleTable::count; ++style) {
        for (float speaker : {0.0f, 1.0f}) {
            Settings s;
            s.style = float(style);
            s.speaker = speaker;
            s.bass = 4.0f;
            s.mid = -3.0f;
            s.hi = 7.5f;
            s.drive = 70.0f;
            s.input = 2.0f;
            s.output = -1.0f;
            DriveChain chain(2, 2, rate, chunk);
            configure(chain, s);
            ReferenceChain reference(2, s);
            std::vector<std::vector<float>> ref = {tone(frames, rate, 0.5, 1),
                                                   tone(frames, rate, 0.3, 2)};
            // Copied before the loop, because ref starts as the reference's input and is
            // overwritten piece by piece with its output.
            std::vector<float> inL = ref[0], inR = ref[1], outL(frames), outR(frames);
            for (int at = 0; at < frames; at += chunk) {
                const int n = std::min(chunk, frames - at);
                const float* ins[2] = {inL.data() + at, inR.data() + at};
                float* outs[2] = {outL.data() + at, outR.data() + at};
                chain.process(ins, outs, n, false);
                std::vector<std::vector<float>> piece = {
                    std::vector<float>(ref[0].begin() + at, ref[0].begin() + at + n),
                    std::vector<float>(ref[1].begin() + at, ref[1].begin() + at + n)};
                reference.run(piece, n);
                std::copy(piece[0].begin(), piece[0].end(), ref[0].begin() + at);
                std::copy(piece[1].begin(), piece[1].end(), ref[1].begin() + at);
            }
            const std::string what =
                std::string(StyleTable::name(style)) + (speaker != 0.0f ? " with speaker" : "");
            // Comparing bytes admits no tolerance: even 0.0 against -0.0 would fail.
            EXPECT_EQ(0, std::memcmp(outL.data(), ref[0].data(), frames * sizeof(float))) << what;
            EXPECT_EQ(0, std::memcmp(outR.data(), ref[1].data(), frames * sizeof(float))) << what;
        }
    }
}

TEST(DriveChain, StylesDifferAndFractionalStylesTruncate) {
    const int frames = 4096;
    const std::vector<float> in = tone(frames, rate);
    // Builds a new chain for each call, so no filter history or fade position carries over and the
    // outputs can differ only through the style.
    auto render = [&](float style) {
        DriveChain chain(1, 1, rate, frames);
        Settings s;
        s.style = style;
        configure(chain, s);
        std::vector<float> out(frames);
        const float* ins[1] = {in.data()};
        float* outs[1] = {out.data()};
        chain.process(ins, outs, frames, false);
        return std::make_pair(chain.style(), out);
    };
    const auto four = render(4.0f);
    const auto fourNine = render(4.9f);
    EXPECT_EQ(fourNine.first, 4);
    EXPECT_EQ(fourNine.second, four.second);
    for (int style = 0; style < StyleTable::count; ++style) {
        if (style != 4) {
            EXPECT_NE(render(float(style)).second, four.second) << style;
        }
    }
}

TEST(DriveChain, FadesInAfterConstructionAndAfterADriveChange) {
    // The chain against the hand-built reference without a fade: their ratio is the ramp.
    const int frames = 24576;
    const int chunk = 512;
    // Has to be a multiple of the chunk size, or the comparison with at would never match, and
    // longer than the 8820 frames of the fade, so that the ramp has reached 1 by then. 12288 is 24
    // chunks, and as many frames again follow the change.
    const int changeAt = 12288;
    const double fadeFrames = 0.2 * rate;
    const std::vector<float> in = tone(frames, rate);
    DriveChain chain(1, 1, rate, chunk);
    configure(chain, Settings{});
    ReferenceChain reference(1, Settings{}, false);
    std::vector<float> out(frames);
    std::vector<std::vector<float>> ref = {in};
    for (int at = 0; at < frames; at += chunk) {
        if (at == changeAt) {
            ASSERT_EQ(chain.fadeRamp(), 1.0f);
            chain.setDrive(80.0f);
            // Keeps the shapers of both sides equal from this chunk on. The reference's own ramp
            // is reset too but not used, as it was built with fade false.
            reference.setDrive(80.0f);
            EXPECT_EQ(chain.fadeRamp(), 0.0f);
        }
        const float* ins[1] = {in.data() + at};
        float* outs[1] = {out.data() + at};
        chain.process(ins, outs, chunk, false);
        std::vector<std::vector<float>> piece = {
            std::vector<float>(in.begin() + at, in.begin() + at + chunk)};
        reference.run(piece, chunk);
        std::copy(piece[0].begin(), piece[0].end(), ref[0].begin() + at);
    }
    int checked = 0;
    for (int i = 0; i < frames; ++i) {
        const int since = i < changeAt ? i : i - changeAt;
        // The expected ramp counts from the last restart: 4410 frames in, 4410 / 8820 gives 0.5.
        const double ramp = std::min(1.0, since / fadeFrames);
        // Near a zero crossing the division would magnify rounding errors, so those samples are
        // left out. The count after the loop makes sure that more than half of the samples were
        // still compared.
        if (std::fabs(ref[0][i]) < 1e-3f) {
            continue;
        }
        ++checked;
        ASSERT_NEAR(out[i] / ref[0][i], ramp, 1e-3) << i;
        // A ramp summed from rounded float steps can reach 1 slightly early or late, hence the ten
        // frames of slack. After that the outputs have to be equal exactly.
        if (since > fadeFrames + 10) {
            ASSERT_EQ(out[i], ref[0][i]) << i;
        }
    }
    EXPECT_GT(checked, frames / 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[changeAt], 0.0f);
}

TEST(DriveChain, GainsFollowTheirParameters) {
    DriveChain chain(1, 1, rate, 64);
    // -15 dB is ten to the power -0.75, about 0.178.
    chain.setInput(-15.0f);
    EXPECT_FLOAT_EQ(chain.inputGain(), 0.17782794f);
    chain.setOutput(6.0f);
    EXPECT_FLOAT_EQ(chain.outputGain(), 1.9952623f);
    chain.setDrive(100.0f);
    EXPECT_FLOAT_EQ(chain.driveGain(), 7.943282f); // +18 dB
    chain.setDrive(0.0f);
    EXPECT_EQ(chain.driveGain(), 1.0f);
    // The switch does not round: 0.99 is still off and 1 is on.
    chain.setSpeaker(0.99f);
    EXPECT_EQ(chain.speakerOn(), 0);
    chain.setSpeaker(1.0f);
    EXPECT_EQ(chain.speakerOn(), 1);

    // Values no setting can be made from leave the chain as it was.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1e30 is a finite float, but as decibels it means ten to the power 5e28, far beyond float and
    // double. The input gain is set to -15 dB again at the start of each round, so it is known
    // before the bad value arrives. The speaker was left on above and has to stay on.
    for (float bad : {nan, inf, -inf, 1e30f}) {
        chain.setInput(-15.0f);
        chain.setOutput(bad);
        chain.setStyle(bad);
        chain.setSpeaker(bad);
        if (bad != -inf) {
            chain.setInput(bad);
        }
        EXPECT_TRUE(std::isfinite(chain.outputGain())) << bad;
        EXPECT_TRUE(std::isfinite(chain.inputGain())) << bad;
        EXPECT_EQ(chain.speakerOn(), 1) << bad;
    }
}

TEST(StyleTable, NamesAndLookup) {
    const char* expected[] = {"warm", "chordy", "magic GM", "fat drive", "woody", "bluesy"};
    for (int i = 0; i < StyleTable::count; ++i) {
        EXPECT_STREQ(StyleTable::name(i), expected[i]);
        EXPECT_EQ(StyleTable::find(expected[i]), i);
    }
    // Indexes on either side of 0 to 5 give a null name. Lookup minds the case of letters, and an
    // unknown or null name gives -1.
    EXPECT_EQ(StyleTable::name(-1), nullptr);
    EXPECT_EQ(StyleTable::name(6), nullptr);
    EXPECT_EQ(StyleTable::find("Fat Drive"), -1);
    EXPECT_EQ(StyleTable::find(nullptr), -1);
}

} // namespace
} // namespace gravelmor::engine
