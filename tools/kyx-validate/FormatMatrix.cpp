// format-matrix: sample rates from 8 kHz to 768 kHz (and odd ones) against block sizes from 1
// to 16384 frames, with 0-frame calls and blocks shorter than announced. Three instances run in
// lockstep on the same input: replacing out of place, accumulating, and replacing in place. Every
// buffer has guards before and after it; the replacing call's outputs start as NaN canaries it
// must overwrite, the accumulating call's outputs hold values (or NaNs) it must add to.

#include "Context.h"
#include "Scenarios.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace kyxvalidate {

namespace {

// Kept in ascending order, because spread picks by index and relies on the ends of the list being
// the extremes.
const std::vector<double> AllRates = {8000,  11025,  22050,  44100,  44100.5, 48000,  88200,
                                      96000, 176400, 192000, 352800, 384000,  705600, 768000};
const std::vector<int> AllSizes = {1,   2,   3,   7,    16,   31,   64,   100,  128,
                                   256, 500, 512, 1024, 2048, 4096, 8192, 16384};

// Every value at full strictness; fewer, spread over the range and keeping both ends, below.
template <class T> std::vector<T> spread(const std::vector<T>& all, int count) {
    // Needs a count of at least 2 when it is smaller than the list, since count - 1 is the
    // divisor. For the 14 rates and a count of 3 the indices are 0, 13 / 2 = 6 and 13: 8000, 88200
    // and 768000.
    if (count >= static_cast<int>(all.size())) {
        return all;
    }
    std::vector<T> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(
            all[static_cast<std::size_t>(i * (static_cast<int>(all.size()) - 1) / (count - 1))]);
    }
    return out;
}

// Stricter than ==: +0.0 and -0.0 differ, while a NaN equals a NaN with the same bits.
bool sameBits(float a, float b) {
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// The instances get the same configurations and frame counts in the same order, so their inner
// state stays comparable from call to call. Skipping a call on one of them would make later
// comparisons meaningless.
struct Lockstep {
    std::unique_ptr<Effect> replacing;
    std::unique_ptr<Effect> accumulating;
    std::unique_ptr<Effect> inPlace; // null when inputs and outputs differ in number
};

class Matrix {
public:
    explicit Matrix(Context& c) : c_(c) {}

    // Fresh instances are made for each rate, but the sizes then run through the same ones, so a
    // change of block size is also tried on instances that have already played.
    void runRate(double rate, const std::vector<int>& sizes) {
        Lockstep l{c_.instantiate(), c_.instantiate(), nullptr};
        const int ins = l.replacing->inputs();
        const int outs = l.replacing->outputs();
        if (ins == outs && ins > 0) {
            l.inPlace = c_.instantiate();
        }
        // Both live outside the size loop: phase is handed on from one fillSignal to the next, and
        // the call number keeps alternating the two kinds of accumulate check.
        double phase = 0.0;
        int call = 0;
        for (int size : sizes) {
            for (Effect* e : {l.replacing.get(), l.accumulating.get(), l.inPlace.get()}) {
                if (e != nullptr) {
                    e->configure(static_cast<float>(rate), size);
                }
            }
            // A full block follows the 0-frame call and the first short one, to show that
            // processing goes on properly after them. Size 64 gives 64, 64, 0, 64, a random 1-63,
            // 64 and another 1-63; size 1 has no shorter block and stops after four calls.
            std::vector<int> counts = {size, size, 0, size};
            if (size > 1) {
                counts.push_back(c_.uniformInt(1, size - 1));
                counts.push_back(size);
                counts.push_back(c_.uniformInt(1, size - 1));
            }
            for (int frames : counts) {
                step(l, rate, size, frames, phase, call++);
                // Keeps a broken module from flooding the report. One step can add several
                // failures, so the total may pass 21.
                if (c_.failures() > 20) {
                    return;
                }
            }
        }
    }

private:
    // The out-of-place replacing call must come first: its output is the reference for both the
    // accumulating and the in-place check.
    void step(Lockstep& l, double rate, int size, int frames, double& phase, int call) {
        const int ins = l.replacing->inputs();
        const int outs = l.replacing->outputs();
        char where[160];
        std::snprintf(where, sizeof where, "at %g Hz, %d frames announced, %d processed", rate,
                      size, frames);

        AudioBuffers in(ins, frames);
        fillSignal(in, c_.rng(), rate, phase);
        // Taken before the module sees the buffer. It shows whether the input was changed, and it
        // gives the other two instances the original samples even if it was.
        AudioBuffers inCopy = in;

        // Replacing, out of place: every output sample overwritten, the inputs left alone.
        AudioBuffers out(outs, frames);
        l.replacing->processReplace(in.pointers(), out.pointers(), frames);
        checkGuards(in, "the input", "processReplace", where);
        checkGuards(out, "the output", "processReplace", where);
        for (int ch = 0; ch < ins; ++ch) {
            for (int i = 0; i < frames; ++i) {
                if (!sameBits(in.channel(ch)[i], inCopy.channel(ch)[i])) {
                    c_.fail("processReplace %s changed input channel %d at frame %d (out of "
                            "place)",
                            where, ch, i);
                    // Pushing ch to the end makes the break leave both loops, so a channel full of
                    // differences is reported once. The checks below do the same.
                    ch = ins;
                    break;
                }
            }
        }
        for (int ch = 0; ch < outs; ++ch) {
            int untouched = 0;
            int nonFinite = 0;
            for (int i = 0; i < frames; ++i) {
                const float v = out.channel(ch)[i];
                // A canary is itself a NaN, so it is counted as unwritten and kept out of the
                // non-finite count; otherwise one missed sample would be reported twice.
                untouched += AudioBuffers::isCanary(v) ? 1 : 0;
                nonFinite += !AudioBuffers::isCanary(v) && !std::isfinite(v) ? 1 : 0;
            }
            if (untouched > 0) {
                c_.fail("processReplace %s left %d of %d samples of output channel %d unwritten",
                        where, untouched, frames, ch);
            }
            if (nonFinite > 0) {
                c_.fail("processReplace %s wrote %d non-finite samples to output channel %d", where,
                        nonFinite, ch);
            }
        }
        c_.addCases();

        // Accumulating onto values (odd calls) or onto NaN canaries (even calls).
        const bool ontoNaN = call % 2 == 0;
        AudioBuffers acc(outs, frames);
        std::uniform_real_distribution<float> prefill(-0.5f, 0.5f);
        for (int ch = 0; ch < outs; ++ch) {
            for (int i = 0; i < frames; ++i) {
                acc.channel(ch)[i] = ontoNaN ? AudioBuffers::canary() : prefill(c_.rng());
            }
        }
        AudioBuffers before = acc;
        AudioBuffers inAcc = inCopy;
        l.accumulating->processAccumulate(inAcc.pointers(), acc.pointers(), frames);
        checkGuards(acc, "the output", "processAccumulate", where);
        checkGuards(inAcc, "the input", "processAccumulate", where);
        for (int ch = 0; ch < outs; ++ch) {
            for (int i = 0; i < frames; ++i) {
                const float v = acc.channel(ch)[i];
                // NaN plus anything is NaN, so a number here proves the old content was replaced
                // rather than added to. The amount added cannot be read back from a NaN, hence the
                // continue past the comparison below.
                if (ontoNaN) {
                    if (!std::isnan(v)) {
                        c_.fail("processAccumulate %s overwrote output channel %d at frame %d "
                                "instead of adding to it",
                                where, ch, i);
                        ch = outs;
                        break;
                    }
                    continue;
                }
                const double added = double(v) - double(before.channel(ch)[i]);
                const double expected = out.channel(ch)[i];
                // The sum was rounded to float, so the difference cannot match exactly. For an
                // expected 0.25 the allowance is 1e-5 + 0.25e-5 = 1.25e-5. The negated <= also
                // makes a NaN on either side fail, which a plain > would let through.
                if (!(std::fabs(added - expected) <= 1e-5 + 1e-5 * std::fabs(expected))) {
                    c_.fail("processAccumulate %s added %g to output channel %d at frame %d "
                            "where processReplace wrote %g",
                            where, added, ch, i, expected);
                    ch = outs;
                    break;
                }
            }
        }
        c_.addCases();

        // Replacing in place: the same samples as out of place.
        if (l.inPlace != nullptr) {
            AudioBuffers shared = inCopy;
            // Inputs and outputs are the same memory, so a module that writes an output sample
            // before it has read all the inputs for it shows up here.
            l.inPlace->processReplace(shared.pointers(), shared.pointers(), frames);
            checkGuards(shared, "the in-place buffer", "processReplace", where);
            for (int ch = 0; ch < outs; ++ch) {
                for (int i = 0; i < frames; ++i) {
                    if (!sameBits(shared.channel(ch)[i], out.channel(ch)[i])) {
                        c_.fail("processReplace in place %s gives %g at channel %d frame %d, out "
                                "of place %g",
                                where, static_cast<double>(shared.channel(ch)[i]), ch, i,
                                static_cast<double>(out.channel(ch)[i]));
                        ch = outs;
                        break;
                    }
                }
            }
            c_.addCases();
        }
    }

    void checkGuards(const AudioBuffers& b, const char* what, const char* call, const char* where) {
        if (auto broken = b.brokenGuard(what)) {
            c_.fail("%s %s %s", call, where, broken->c_str());
        }
    }

    Context& c_;
};

} // namespace

void runFormatMatrix(Context& c) {
    const int s = c.strictness();
    // Strictness 8 and up takes the full lists, 4 to 7 takes 7 rates and 9 sizes, and lower levels
    // take 3 and 5.
    const auto rates = spread(AllRates, s >= 8 ? 14 : s >= 4 ? 7 : 3);
    const auto sizes = spread(AllSizes, s >= 8 ? 17 : s >= 4 ? 9 : 5);
    Matrix m(c);
    for (double rate : rates) {
        m.runRate(rate, sizes);
        // The return inside runRate ends only that rate, so the limit is tested again here.
        if (c.failures() > 20) {
            break;
        }
    }
    // The odd rates belong to every level.
    if (s < 8 && c.failures() == 0) {
        // Below strictness 4 the picked rates are all whole numbers, and this run is what brings
        // in the fractional one.
        m.runRate(44100.5, spread(AllSizes, 5));
    }
    c.setSummary(std::to_string(rates.size()) + " rates x " + std::to_string(sizes.size()) +
                 " block sizes");
}

} // namespace kyxvalidate
