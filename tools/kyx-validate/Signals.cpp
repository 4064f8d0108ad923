// The test signal, and what "finite" and "usable" mean for an instance's output.

#include "Context.h"

#include <algorithm>
#include <cmath>

namespace kyxvalidate {

// Mixes a 110 Hz sine, its third harmonic and a little noise under a decay. The caller's phase is
// advanced and never wrapped here, so the next call carries on where this one stopped.
void fillSignal(AudioBuffers& buffers, std::mt19937_64& rng, double sampleRate, double& phase) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double step = 2.0 * 3.14159265358979323846 * 110.0 / sampleRate;
    for (int i = 0; i < buffers.frames(); ++i) {
        // Phase is in radians, so 2 pi of it is one cycle: the level falls by a factor of e every
        // 60 cycles, from 0.25 to about 0.006, and jumps back up after 220 cycles (2 s).
        const double env = 0.25 * std::exp(-std::fmod(phase, 2.0 * 3.14159265358979323846 * 220.0) /
                                           (2.0 * 3.14159265358979323846 * 60.0));
        const double v = env * (std::sin(phase) + 0.4 * std::sin(3.0 * phase)) + 0.003 * noise(rng);
        for (int c = 0; c < buffers.channels(); ++c) {
            buffers.channel(c)[i] = static_cast<float>(c == 0 ? v : 0.9 * v);
        }
        phase += step;
    }
}

double peak(const AudioBuffers& buffers, int frames) {
    double p = 0.0;
    for (int c = 0; c < buffers.channels(); ++c) {
        for (int i = 0; i < frames; ++i) {
            const double v = buffers.channel(c)[i];
            // std::max(p, NaN) would return p and hide the bad sample, so NaN and infinity both
            // end the search with NaN as the answer.
            if (!std::isfinite(v)) {
                return std::nan("");
            }
            p = std::max(p, std::fabs(v));
        }
    }
    return p;
}

bool allFinite(const AudioBuffers& buffers, int frames) {
    return !std::isnan(peak(buffers, frames));
}

bool checkUsable(Context& context, Effect& effect, const char* after) {
    constexpr int Frames = 64;
    AudioBuffers in(effect.inputs(), Frames);
    AudioBuffers out(effect.outputs(), Frames);
    double phase = 0.0;
    fillSignal(in, context.rng(), 44100.0, phase);
    bool ok = true;
    for (int block = 0; block < 4; ++block) {
        out.fill(0.0f);
        effect.processReplace(in.pointers(), out.pointers(), Frames);
        if (!allFinite(out, Frames)) {
            context.fail("after %s the instance produces non-finite samples", after);
            ok = false;
            break;
        }
    }
    // Reached after a broken-off loop too, so one call can report bad samples, a broken guard and
    // an empty chunk together.
    if (auto broken = out.brokenGuard("the output")) {
        context.fail("after %s, processReplace %s", after, broken->c_str());
        ok = false;
    }
    if (effect.hasChunks() && effect.getChunk(false).empty()) {
        context.fail("after %s the instance gives no bank chunk", after);
        ok = false;
    }
    return ok;
}

} // namespace kyxvalidate
