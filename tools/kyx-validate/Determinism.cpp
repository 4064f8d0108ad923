// determinism: offline renders of the same input with the same settings and block splits are
// bit-identical between two fresh instances, and between a replacing call and an accumulating
// one onto zeros.

#include "Context.h"
#include "Scenarios.h"

#include <cstring>
#include <vector>

namespace kyxvalidate {

namespace {

// Context's render settings: each render lasts Rate frames, which is one second, and no split is
// longer than Announced.
constexpr double Rate = 44100.0;
constexpr int Announced = 1024;

// One recipe handed unchanged to three fresh instances, so nothing but the instance or the call
// type can make their results differ. The splits add up to the signal's length; empty parameters
// leave the values the program set.
struct Render {
    std::vector<int> splits;
    std::vector<float> parameters;
    int program = 0;
};

// Samples are appended block by block and, inside a block, channel by channel. With two outputs
// and splits of 100 and 50, indices 0-99 are channel 0, 100-199 channel 1, and 200-249 channel 0
// again, so an index into the result is not a frame number.
std::vector<float> render(Context& c, Effect& e, const Render& r, const AudioBuffers& signal,
                          bool accumulate) {
    e.configure(static_cast<float>(Rate), Announced);
    // The program is chosen before the parameters are written, so the moved parameters have the
    // last word.
    if (e.programs() > 0) {
        e.setProgram(r.program);
    }
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        e.setParameter(static_cast<std::int32_t>(i), r.parameters[i]);
    }
    const int outs = e.outputs();
    std::vector<float> result;
    int at = 0;
    for (int frames : r.splits) {
        AudioBuffers in(e.inputs(), frames);
        for (int ch = 0; ch < e.inputs(); ++ch) {
            std::memcpy(in.channel(ch), signal.channel(ch) + at, sizeof(float) * frames);
        }
        AudioBuffers out(outs, frames);
        // An accumulating call adds to what the buffer holds; only from zeros can its result be
        // compared with a replacing one.
        out.fill(0.0f);
        e.process(accumulate, in.pointers(), out.pointers(), frames);
        for (int ch = 0; ch < outs; ++ch) {
            result.insert(result.end(), out.channel(ch), out.channel(ch) + frames);
        }
        at += frames;
    }
    c.addCases();
    return result;
}

bool identical(const std::vector<float>& a, const std::vector<float>& b, std::size_t& at) {
    if (a.size() != b.size()) {
        at = 0;
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal bits pass, which lets a NaN match itself; equal values pass too, because adding
        // -0.0 to a zeroed buffer gives +0.0 and that must not count as a difference.
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(a[i] == b[i])) {
            at = i;
            return false;
        }
    }
    return true;
}

} // namespace

void runDeterminism(Context& c) {
    auto first = c.instantiate();
    const int programs = first->programs();
    const int params = first->parameters();
    const int length = static_cast<int>(Rate);
    AudioBuffers signal(first->inputs(), length);
    double phase = 0.0;
    fillSignal(signal, c.rng(), Rate, phase);

    const int renders = c.scaled(8, 2);
    for (int k = 0; k < renders; ++k) {
        Render r;
        r.program = programs > 0 ? c.uniformInt(0, programs - 1) : 0;
        // Half the renders with the program as stored, half with parameters moved.
        if (k % 2 == 1) {
            for (int i = 0; i < params; ++i) {
                r.parameters.push_back(static_cast<float>(c.uniform(0.0, 1.0)));
            }
        }
        // The min trims the last block so the splits end exactly at the signal's end and the copy
        // in render stays inside it.
        for (int left = length; left > 0;) {
            const int n = std::min(left, c.uniformInt(1, Announced));
            r.splits.push_back(n);
            left -= n;
        }
        auto one = c.instantiate();
        auto other = c.instantiate();
        const auto a = render(c, *one, r, signal, false);
        const auto b = render(c, *other, r, signal, false);
        std::size_t at = 0;
        if (!identical(a, b, at)) {
            c.fail("render %d (program %d): two instances differ at sample %zu: %g and %g", k,
                   r.program, at, static_cast<double>(a[at]), static_cast<double>(b[at]));
            // When two replacing renders disagree there is no reference to hold the accumulating
            // one against.
            continue;
        }
        auto accumulating = c.instantiate();
        const auto d = render(c, *accumulating, r, signal, true);
        if (!identical(a, d, at)) {
            c.fail("render %d (program %d): accumulating onto zeros differs from replacing at "
                   "sample %zu: %g and %g",
                   k, r.program, at, static_cast<double>(d[at]), static_cast<double>(a[at]));
        }
    }
    first.reset();
    c.setSummary(std::to_string(renders) + " renders of 1 s, each compared three times");
}

} // namespace kyxvalidate
