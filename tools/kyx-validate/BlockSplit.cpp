// block-split: the same signal processed in whole blocks and in random splits gives the same
// samples. Rounding-level differences (under 1e-6 of the peak) warn; larger ones fail.

#include "Context.h"
#include "Scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kyxvalidate {

namespace {

constexpr double Rate = 44100.0;
// Both runs announce this size to configure(), and randomSplits never exceeds it, so a difference
// cannot be blamed on a block larger than promised.
constexpr int Announced = 4096;
constexpr int Blocks = 4;
// 4 blocks of 4096 make 16384 frames, the length of the signal and of each output channel in the
// results.
constexpr int Length = Announced * Blocks;

// Processes the whole signal in the given splits; answers the output channels back to back.
std::vector<float> render(Effect& e, const AudioBuffers& signal, const std::vector<int>& splits) {
    const int outs = e.outputs();
    // Sample f of channel c sits at c * Length + f, so channel 1, frame 100 is element 16484. The
    // caller undoes this with a division and a remainder by Length.
    std::vector<float> result(static_cast<std::size_t>(outs) * Length, 0.0f);
    int at = 0;
    // The splits must not add up to more than Length, or the copies run past the signal and the
    // result.
    for (int frames : splits) {
        AudioBuffers in(e.inputs(), frames);
        for (int c = 0; c < e.inputs(); ++c) {
            std::memcpy(in.channel(c), signal.channel(c) + at, sizeof(float) * frames);
        }
        AudioBuffers out(outs, frames);
        e.processReplace(in.pointers(), out.pointers(), frames);
        for (int c = 0; c < outs; ++c) {
            std::memcpy(result.data() + static_cast<std::size_t>(c) * Length + at, out.channel(c),
                        sizeof(float) * frames);
        }
        at += frames;
    }
    return result;
}

// Returns block sizes that add up to exactly Length, each from 1 to Announced. The pattern number
// picks the kind of split modulo 3, so patterns 0 and 3 are of the same kind but draw different
// random numbers.
std::vector<int> randomSplits(Context& c, int pattern) {
    std::vector<int> splits;
    int left = Length;
    while (left > 0) {
        int n;
        switch (pattern % 3) {
        case 0: // mostly tiny blocks
            n = c.uniformInt(1, 17);
            break;
        case 1: // anything up to the announced size
            n = c.uniformInt(1, Announced);
            break;
        default: // powers of two and odd neighbours
            n = (1 << c.uniformInt(0, 12)) + c.uniformInt(-1, 1);
            break;
        }
        // Needed because 1 << 0 with an offset of -1 gives 0, which would never end the loop, and
        // because the last block must not overrun: with 5 frames left, a draw of 12 becomes 5. The
        // loop condition keeps left at 1 or more, so the bounds stay in order.
        n = std::clamp(n, 1, std::min(left, Announced));
        splits.push_back(n);
        left -= n;
    }
    return splits;
}

} // namespace

// For each checked program, renders one reference in whole blocks and compares several random
// splits with it sample by sample. A module without programs is still checked once, with no
// setProgram call.
void runBlockSplit(Context& c) {
    auto probe = c.instantiate();
    const int programs = std::max(probe->programs(), 1);
    const int ins = probe->inputs();
    // The first instance serves only to read the counts and is gone before the compared ones are
    // made.
    probe.reset();

    AudioBuffers signal(ins, Length);
    double phase = 0.0;
    // Filled once and shared by every run, so the input is the same whatever the split.
    fillSignal(signal, c.rng(), Rate, phase);

    const int patterns = c.scaled(6, 3);
    const int checked = std::min(programs, c.scaled(programs, 2));
    double worstDifference = 0.0;
    double worstDb = -1000.0;
    for (int p = 0; p < checked; ++p) {
        // Reference and splits each get a fresh instance, so no filter tail or other state carries
        // over from an earlier run.
        auto whole = c.instantiate();
        whole->configure(static_cast<float>(Rate), Announced);
        if (whole->programs() > 0) {
            whole->setProgram(p);
        }
        const std::vector<float> reference =
            render(*whole, signal, std::vector<int>(Blocks, Announced));
        // The peak over all output channels of the reference, which differences are measured
        // against.
        double reach = 0.0;
        for (float v : reference) {
            reach = std::max(reach, static_cast<double>(std::fabs(v)));
        }
        for (int pattern = 0; pattern < patterns; ++pattern) {
            auto split = c.instantiate();
            split->configure(static_cast<float>(Rate), Announced);
            if (split->programs() > 0) {
                split->setProgram(p);
            }
            const auto splits = randomSplits(c, pattern);
            const std::vector<float> got = render(*split, signal, splits);
            c.addCases();
            double difference = 0.0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const double d = std::fabs(double(got[i]) - double(reference[i]));
                // Written as a negation so that NaN, which fails every comparison, gets in. It is
                // stored as infinity and therefore exceeds any finite tolerance.
                if (!(d <= difference)) {
                    difference = std::isnan(d) ? INFINITY : d;
                    at = i;
                }
            }
            worstDifference = std::max(worstDifference, difference);
            if (difference == 0.0) {
                continue;
            }
            // Where it starts, against the split it fell in: a module's block-wise behaviour
            // shows as differences from a block's first frames on.
            std::size_t first = 0;
            // Starts from a known inequality, since a difference of zero has already moved on to
            // the next pattern.
            while (first < got.size() && got[first] == reference[first]) {
                ++first;
            }
            int blockStart = 0;
            int blockLength = 0;
            // Finds the block that holds the first differing frame. With splits 10, 7, 20 and
            // frame 12, the sum passes 12 at the second block, giving a start of 10, a length of 7
            // and 2 frames into it.
            for (int n : splits) {
                if (blockStart + n > static_cast<int>(first % Length)) {
                    blockLength = n;
                    break;
                }
                blockStart += n;
            }
            const int channel = static_cast<int>(at / Length);
            const int frame = static_cast<int>(at % Length);
            auto whereItStarts = [&] {
                c.detail("program %d: first difference at channel %d, frame %d, %d frames into "
                         "a split block of %d",
                         p, static_cast<int>(first / Length), static_cast<int>(first % Length),
                         static_cast<int>(first % Length) - blockStart, blockLength);
            };
            // A silent reference has no peak to divide by, so the difference is then taken as it
            // is.
            const double relative = reach > 0.0 ? difference / reach : difference;
            const double relativeDb = relative > 0.0 ? 20.0 * std::log10(relative) : -1000.0;
            worstDb = std::max(worstDb, relativeDb);
            const auto& bound = c.options().splitToleranceDb;
            // A tolerance given in the options replaces the built-in one, and differences within
            // it pass without a warning. Otherwise up to 1e-6 of the peak, which is -120 dB, warns
            // and anything larger fails.
            if (bound ? relativeDb <= *bound : relative <= 1e-6) {
                if (!bound) {
                    whereItStarts();
                    c.warn("program %d: %zu random blocks differ from %d whole ones by %.3g "
                           "(channel %d, frame %d)",
                           p, splits.size(), Blocks, difference, channel, frame);
                }
            } else {
                whereItStarts();
                c.fail("program %d: %zu random blocks differ from %d whole ones by %.3g at "
                       "channel %d, frame %d (%.1f dB below the peak%s)",
                       p, splits.size(), Blocks, difference, channel, frame, -relativeDb,
                       bound ? ", above the stated bound" : "");
                // One failure ends the patterns for this program; the next program is still
                // checked.
                break;
            }
        }
    }
    char text[160];
    if (worstDifference == 0.0) {
        std::snprintf(text, sizeof text, "%d programs x %d split patterns, bit-identical", checked,
                      patterns);
    } else {
        // worstDb is negative for differences smaller than the peak, so -118.3 is printed as 118.3
        // dB below it.
        std::snprintf(text, sizeof text,
                      "%d programs x %d split patterns, differences up to %.1f dB below the peak",
                      checked, patterns, -worstDb);
    }
    c.setSummary(text);
}

} // namespace kyxvalidate
