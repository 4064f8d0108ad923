// silence-denormals: silence in gives silence out, and after a signal the tail decays to
// silence; inputs at the bottom of the float range (+-FLT_MIN, denormal numbers, a tail decaying
// through them) give finite output and cost no more than twice a normal signal. The cost is
// timed, so it can only warn.

#include "Context.h"
#include "Scenarios.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <vector>

namespace kyxvalidate {

namespace {

constexpr double Rate = 44100.0;
constexpr int Frames = 512;
// -100 dBFS: below it an output counts as silent; -120 dBFS: a tail has ended.
constexpr double SilentPeak = 1e-5;
constexpr double TailEndPeak = 1e-6;

// Scans channel by channel and stops at the first subnormal sample. Zero is not subnormal, so a
// tail that has reached true zero does not count.
bool hasDenormal(const AudioBuffers& b) {
    for (int c = 0; c < b.channels(); ++c) {
        for (int i = 0; i < b.frames(); ++i) {
            if (std::fpclassify(b.channel(c)[i]) == FP_SUBNORMAL) {
                return true;
            }
        }
    }
    return false;
}

// Zero has no logarithm, so a peak of 0 is reported as -1000 dB. Otherwise it is 20 times the
// base-10 logarithm: 1e-5 gives -100.
double dbfs(double peak) {
    return peak > 0.0 ? 20.0 * std::log10(peak) : -1000.0;
}

// Takes one program through silence, signal, decay and silence again. The steps share the
// instance, so their order matters: the first one must run before any signal has been played. A
// failure in the first two checks returns early, as the later ones build on them.
void checkProgram(Context& c, Effect& e, int program) {
    AudioBuffers in(e.inputs(), Frames);
    AudioBuffers out(e.outputs(), Frames);
    // A fresh program on silence.
    in.fill(0.0f);
    double loudest = 0.0;
    // 40 blocks of 512 frames are 20480 frames, about 0.46 s at 44100 Hz.
    for (int block = 0; block < 40; ++block) {
        e.processReplace(in.pointers(), out.pointers(), Frames);
        loudest = std::max(loudest, peak(out, Frames));
    }
    c.addCases();
    if (!(loudest <= SilentPeak)) {
        c.fail("program %d: silence in gives %.1f dBFS out", program, dbfs(loudest));
        return;
    }
    // Output that is above zero but still within the silent limit draws a warning rather than a
    // failure.
    if (loudest > 0.0) {
        c.warn("program %d: silence in gives low-level output (%.1f dBFS)", program, dbfs(loudest));
    }

    // One second of signal, then silence until the tail has ended.
    double phase = 0.0;
    // The integer division gives 44100 / 512 = 86 blocks, or 44032 frames, just under a second.
    for (int block = 0; block < static_cast<int>(Rate) / Frames; ++block) {
        fillSignal(in, c.rng(), Rate, phase);
        e.processReplace(in.pointers(), out.pointers(), Frames);
    }
    in.fill(0.0f);
    // 441000 / 512 gives at most 861 blocks to wait for the tail.
    const int limit = static_cast<int>(10.0 * Rate) / Frames;
    // Declared outside the loop because its final value is used below: it equals the limit when no
    // block was quiet enough, and otherwise is the index of the block that ended the tail.
    int block = 0;
    bool denormalTail = false;
    for (; block < limit; ++block) {
        e.processReplace(in.pointers(), out.pointers(), Frames);
        const double p = peak(out, Frames);
        if (std::isnan(p)) {
            c.fail("program %d: the tail after a signal holds non-finite samples", program);
            return;
        }
        // Once set, the flag stays set, and the short circuit spares the scan of later blocks. It
        // is carried on through the second of silence below, so the warning covers both.
        denormalTail = denormalTail || hasDenormal(out);
        if (p < TailEndPeak) {
            break;
        }
    }
    c.addCases();
    if (block == limit) {
        c.fail("program %d: the tail does not decay: still %.1f dBFS 10 s after the input went "
               "silent",
               program, dbfs(peak(out, Frames)));
        return;
    }
    // And it stays silent: no self-oscillation, no creeping offset.
    double after = 0.0;
    // A further 86 blocks on silent input, keeping the loudest peak of them all, so one late burst
    // is enough to fail.
    for (int k = 0; k < static_cast<int>(Rate) / Frames; ++k) {
        e.processReplace(in.pointers(), out.pointers(), Frames);
        after = std::max(after, peak(out, Frames));
        denormalTail = denormalTail || hasDenormal(out);
    }
    c.addCases();
    if (!(after < TailEndPeak)) {
        c.fail("program %d: after its tail ended the output came back to %.1f dBFS on silence",
               program, dbfs(after));
    }
    if (denormalTail) {
        c.warn("program %d: the tail carries denormal samples to the host", program);
    }
    // The block that ended the tail counts in full, hence the + 1: index 42 gives 43 * 512 /
    // 44100, or 0.50 s. The resolution is one block, about 12 ms.
    c.detail("program %d: tail below -120 dBFS after %.2f s", program, (block + 1) * Frames / Rate);
}

enum class Kind { Normal, FltMin, Denormal, DecayingTail };

// The phase and the sample counter are references owned by the caller, so a waveform runs on
// across block borders instead of restarting. The same value goes to every channel.
void fillKind(AudioBuffers& in, Kind kind, std::mt19937_64& rng, double& phase, long& n) {
    std::uniform_real_distribution<float> sign(-1.0f, 1.0f);
    for (int i = 0; i < in.frames(); ++i, ++n) {
        float v = 0.0f;
        switch (kind) {
        case Kind::Normal:
            v = static_cast<float>(0.25 * std::sin(phase));
            phase += 2.0 * 3.14159265358979323846 * 220.0 / Rate;
            break;
        case Kind::FltMin:
            // FLT_MIN is the smallest normal float. The sign flips from one sample to the next,
            // following the running counter.
            v = (n % 2 == 0) ? FLT_MIN : -FLT_MIN;
            break;
        case Kind::Denormal:
            // One draw sets the size and another the sign. The factor 0.5 keeps the size at or
            // below half of FLT_MIN, so the value cannot be a normal number.
            v = std::copysign(FLT_MIN * std::fabs(sign(rng)) * 0.5f, sign(rng));
            break;
        // The envelope restarts every 11025 samples. It falls below FLT_MIN after about 8600 of
        // them and below the smallest denormal after about 10200, so the last part of a cycle is
        // zero. The sine phase is not reset with it.
        case Kind::DecayingTail:
            // From -12 dBFS through the denormal range to zero in a quarter second, again
            // and again.
            v = static_cast<float>(0.25 * std::sin(phase) * std::exp(-(n % 11025) * 0.01));
            phase += 2.0 * 3.14159265358979323846 * 220.0 / Rate;
            break;
        }
        for (int c = 0; c < in.channels(); ++c) {
            in.channel(c)[i] = v;
        }
    }
}

// Takes its own copy because it sorts. With an even count it picks the upper of the two middle
// values: index 2 of 4. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Feeds four kinds of input to one instance and compares their median block times. Entry 0 is the
// normal signal that the others are divided by, so it has to stay first.
void checkDenormalCost(Context& c) {
    auto e = c.instantiate();
    e->configure(static_cast<float>(Rate), Frames);
    const Kind kinds[] = {Kind::Normal, Kind::FltMin, Kind::Denormal, Kind::DecayingTail};
    const char* names[] = {"a normal signal", "+-FLT_MIN", "denormal numbers",
                           "a tail decaying through the denormals"};
    std::vector<AudioBuffers> inputs;
    // Each kind has its own phase and counter, so interleaving the kinds does not break up their
    // waveforms.
    double phases[4] = {};
    long counters[4] = {};
    const int rounds = c.scaled(400, 60);
    std::vector<double> times[4];
    AudioBuffers out(e->outputs(), Frames);
    // Kinds interleaved block by block, so that a busy machine slows them alike.
    for (int k = 0; k < 4; ++k) {
        inputs.emplace_back(e->inputs(), Frames);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 4; ++k) {
            fillKind(inputs[static_cast<std::size_t>(k)], kinds[k], c.rng(), phases[k],
                     counters[k]);
            // The clock starts after the input is filled, so the cost of generating it, which
            // differs between kinds, stays out of the measurement.
            const auto start = std::chrono::steady_clock::now();
            e->processReplace(inputs[static_cast<std::size_t>(k)].pointers(), out.pointers(),
                              Frames);
            times[k].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!allFinite(out, Frames)) {
                c.fail("%s in gives non-finite samples out", names[k]);
                return;
            }
        }
    }
    c.addCases(4);
    // The floor of one nanosecond keeps the division below from meeting a zero median.
    const double normal = std::max(median(times[0]), 1e-9);
    double worst = 0.0;
    for (int k = 1; k < 4; ++k) {
        const double ratio = median(times[k]) / normal;
        worst = std::max(worst, ratio);
        c.detail("%s costs %.2fx a normal signal (median of %d blocks)", names[k], ratio, rounds);
        if (ratio > 2.0) {
            c.warn("%s costs %.1fx a normal signal", names[k], ratio);
        }
    }
    c.figures().denormalCostRatio = worst;
}

} // namespace

void runSilenceDenormals(Context& c) {
    auto e = c.instantiate();
    e->configure(static_cast<float>(Rate), Frames);
    const int programs = std::max(e->programs(), 1);
    const int checked = std::min(programs, c.scaled(programs, 2));
    for (int p = 0; p < checked; ++p) {
        // When all programs are checked they run in order. Otherwise the numbers are drawn at
        // random, and the same one can come up twice.
        const int program = checked == programs ? p : c.uniformInt(0, programs - 1);
        // A module without programs still gets one pass, reported as program 0, but is not asked
        // to select it.
        if (e->programs() > 0) {
            e->setProgram(program);
        }
        checkProgram(c, *e, program);
    }
    checkDenormalCost(c);
    // Keeps the first four characters, so 1.234567 is shown as 1.23.
    c.setSummary(std::to_string(checked) + " programs; denormal cost " +
                 std::to_string(c.figures().denormalCostRatio).substr(0, 4) + "x");
}

} // namespace kyxvalidate
