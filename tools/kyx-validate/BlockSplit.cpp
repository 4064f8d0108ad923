// block-split: the same signal processed in whole blocks and in random splits gives the same
// samples, within the split tolerance (relative to the output's peak): a module that flushes
// tiny filter states at the end of each block stays far below the default, one that resets or
// loses state at a block boundary goes far above it.
//
// Two signals: one that never reaches zero, and notes with digital silence between them (a
// noise gate before the module, gaps between a host's regions). A module that skips its
// processing for silent blocks (and keeps its state as it was) plays the next note from a
// state that depends on where the host's blocks fell; that is a design, not a fault, so it
// warns, naming the cause, unless the tolerance asks for exact output.

#include "Context.h"
#include "Scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kyxvalidate {

namespace {

constexpr double Rate = 44100.0;
constexpr int Announced = 4096;
constexpr int Blocks = 4;
constexpr int Length = Announced * Blocks;
// A gap of digital silence: every channel exactly zero for at least this many frames.
constexpr int SilenceFrames = 64;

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

// Notes of 1000 to 3000 frames with 300 to 2000 frames of digital silence between them, the
// first note from frame 0.
void gate(AudioBuffers& signal, Context& c) {
    int at = 0;
    while (at < Length) {
        at += c.uniformInt(1000, 3000);
        const int end = std::min(Length, at + c.uniformInt(300, 2000));
        for (int ch = 0; ch < signal.channels(); ++ch) {
            for (int i = at; i < end; ++i) {
                signal.channel(ch)[i] = 0.0f;
            }
        }
        at = end;
    }
}

// The first frame of the first gap of digital silence, or Length without one.
int firstSilence(const AudioBuffers& signal) {
    int run = 0;
    for (int i = 0; i < Length; ++i) {
        bool silent = true;
        for (int ch = 0; ch < signal.channels(); ++ch) {
            silent = silent && signal.channel(ch)[i] == 0.0f;
        }
        run = silent ? run + 1 : 0;
        if (run == SilenceFrames) {
            return i + 1 - SilenceFrames;
        }
    }
    return Length;
}

struct Difference {
    double largest = 0.0; // the largest sample difference (infinite for a NaN)
    std::size_t at = 0;   // where it is, channels back to back
    int firstChannel = 0; // the earliest frame that differs, and its channel
    int firstFrame = Length;
    double belowPeakDb = 0.0; // how far the largest lies below the reference's peak
};

// The difference over the frames [from, to) of every channel.
Difference compare(const std::vector<float>& reference, const std::vector<float>& got, int from,
                   int to) {
    Difference d;
    const int channels = static_cast<int>(got.size() / Length);
    for (int c = 0; c < channels; ++c) {
        for (int frame = from; frame < to; ++frame) {
            const std::size_t i = static_cast<std::size_t>(c) * Length + frame;
            const double e = std::fabs(double(got[i]) - double(reference[i]));
            if (e != 0.0 && frame < d.firstFrame) {
                d.firstFrame = frame;
                d.firstChannel = c;
            }
            if (!(e <= d.largest)) {
                d.largest = std::isnan(e) ? INFINITY : e;
                d.at = i;
            }
        }
    }
    if (d.largest == 0.0) {
        return d;
    }
    double reach = 0.0;
    for (float v : reference) {
        reach = std::max(reach, static_cast<double>(std::fabs(v)));
    }
    const double relative = reach > 0.0 ? d.largest / reach : d.largest;
    d.belowPeakDb = -20.0 * std::log10(relative);
    return d;
}

// "12.5 dB below the peak", or above it: two outputs of opposite sign differ by more than
// either.
std::string againstPeak(double belowPeakDb) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f dB %s the peak", std::fabs(belowPeakDb),
                  belowPeakDb >= 0.0 ? "below" : "above");
    return text;
}

// The worst difference of one signal over all programs and patterns.
struct Worst {
    double belowPeakDb = INFINITY;
    int program = -1;
};

} // namespace

void runBlockSplit(Context& c) {
    auto probe = c.instantiate();
    const int programs = std::max(probe->programs(), 1);
    const int ins = probe->inputs();
    probe.reset();

    AudioBuffers continuous(ins, Length);
    double phase = 0.0;
    fillSignal(continuous, c.rng(), Rate, phase);
    AudioBuffers notes(ins, Length);
    phase = 0.0;
    fillSignal(notes, c.rng(), Rate, phase);
    gate(notes, c);
    const int silenceFrom = firstSilence(notes);

    // Unset: exact output asked for.
    const std::optional<double>& tolerance = c.options().splitToleranceDb;
    const auto within = [&](const Difference& d) {
        return d.largest == 0.0 || (tolerance && d.belowPeakDb >= -*tolerance);
    };

    const int patterns = c.scaled(6, 3);
    const int checked = std::min(programs, c.scaled(programs, 2));
    Worst worst[2];
    for (int p = 0; p < checked; ++p) {
        for (int s = 0; s < 2; ++s) {
            const bool gated = s == 1;
            const AudioBuffers& signal = gated ? notes : continuous;
            auto whole = c.instantiate();
            whole->configure(static_cast<float>(Rate), Announced);
            if (whole->programs() > 0) {
                whole->setProgram(p);
            }
            const std::vector<float> reference =
                render(*whole, signal, std::vector<int>(Blocks, Announced));
            for (int pattern = 0; pattern < patterns; ++pattern) {
                auto split = c.instantiate();
                split->configure(static_cast<float>(Rate), Announced);
                if (split->programs() > 0) {
                    split->setProgram(p);
                }
                const auto splits = randomSplits(c, pattern);
                const std::vector<float> got = render(*split, signal, splits);
                c.addCases();
                // Up to the first gap the notes are a signal without silence; what differs from
                // the first gap on is the gaps' doing.
                const int to = gated ? silenceFrom : Length;
                Difference d = compare(reference, got, 0, to);
                if (d.largest > 0.0 && d.belowPeakDb < worst[0].belowPeakDb) {
                    worst[0] = {d.belowPeakDb, p};
                }
                if (gated) {
                    const Difference afterSilence = compare(reference, got, silenceFrom, Length);
                    if (afterSilence.largest > 0.0 &&
                        afterSilence.belowPeakDb < worst[1].belowPeakDb) {
                        worst[1] = {afterSilence.belowPeakDb, p};
                    }
                    // Any size of it warns at most (below); not a number, or exact output asked
                    // for, fails.
                    if (within(d) && !within(afterSilence) &&
                        (!tolerance || !std::isfinite(afterSilence.largest))) {
                        d = afterSilence;
                    }
                }
                if (within(d)) {
                    continue;
                }
                const int firstFrame = d.firstFrame;
                // Where it starts, against the split it fell in: a module's block-wise behaviour
                // shows as differences from a block's first frames on.
                int blockStart = 0;
                int blockLength = 0;
                for (int n : splits) {
                    if (blockStart + n > firstFrame) {
                        blockLength = n;
                        break;
                    }
                    blockStart += n;
                }
                c.detail("program %d: first difference at channel %d, frame %d, %d frames into "
                         "a split block of %d",
                         p, d.firstChannel, firstFrame, firstFrame - blockStart, blockLength);
                c.fail("program %d: %zu random blocks differ from %d whole ones%s by %.3g at "
                       "channel %d, frame %d (%s, %s)",
                       p, splits.size(), Blocks, gated ? " on notes between digital silence" : "",
                       d.largest, static_cast<int>(d.at / Length), static_cast<int>(d.at % Length),
                       againstPeak(d.belowPeakDb).c_str(),
                       tolerance ? "beyond the tolerance" : "exact output asked for");
                break;
            }
        }
    }

    auto figure = [](const Worst& w) {
        char text[64];
        if (w.program < 0) {
            std::snprintf(text, sizeof text, "bit-identical");
        } else {
            std::snprintf(text, sizeof text, "up to %s", againstPeak(w.belowPeakDb).c_str());
        }
        return std::string(text);
    };
    char tail[96] = "";
    if (tolerance) {
        std::snprintf(tail, sizeof tail, " (tolerance: %g dB below it)", -*tolerance);
    }
    const Worst& silence = worst[1];
    if (!c.failed() && tolerance && silence.program >= 0 && silence.belowPeakDb < -*tolerance) {
        c.warn("output that depends on block boundaries after digital silence: %s, program %d; "
               "without silence %s%s",
               figure(silence).c_str(), silence.program, figure(worst[0]).c_str(), tail);
    }
    c.setSummary(std::to_string(checked) + " programs x " + std::to_string(patterns) +
                 " split patterns: " + figure(worst[0]) + tail + "; after digital silence " +
                 figure(silence));
}

} // namespace kyxvalidate
