// realtime: the audio thread's process calls are watched by the interposer preloaded into this
// child: any allocation, lock, sleep or file call made inside one fails, with its backtrace.
// Between blocks (unwatched) the state changes as a host changes it. A block longer than the
// announced size may rebuild the engine: what that allocates warns instead. Last, the worst
// and median time of a 64-frame block at 44.1 kHz against the block's duration, a figure of
// the report (it can warn, never fail: it depends on the machine).

#include "Context.h"
#include "Interposer.h"
#include "Scenarios.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

// Summarises what the watch saw in one call: "3 calls: malloc x2, free x1" (the names from the
// calls it kept).
std::string summary(const std::vector<interposer::Event>& events, std::uint64_t total) {
    std::map<std::string, int> counts;
    for (const auto& e : events) {
        ++counts[e.function];
    }
    std::string text = std::to_string(total) + (total == 1 ? " call" : " calls");
    std::string names;
    for (const auto& [name, n] : counts) {
        names += (names.empty() ? "" : ", ") + name + " x" + std::to_string(n);
    }
    return text + (total > events.size()
                       ? " (the first " + std::to_string(events.size()) + ": " + names + ")"
                       : ": " + names);
}

// One backtrace per run is enough to find the call; further findings are listed by name.
bool described = false;

void describe(Context& c, const interposer::Event& event) {
    if (described) {
        return;
    }
    described = true;
    c.detail("%s, called from (resolve a module's offsets with addr2line -Cfe FILE OFFSET):",
             event.function.c_str());
    // The first two frames are the interposer itself; the validator's own frames below the
    // process call say nothing more.
    for (std::size_t i = 2; i < event.backtrace.size() && i < 26; ++i) {
        c.detail("  #%zu %s", i - 2, event.backtrace[i].c_str());
        if (event.backtrace[i].find("/kyx-validate(") != std::string::npos) {
            break;
        }
    }
}

// One watched process call; answers what it saw.
std::vector<interposer::Event> watched(Effect& e, bool accumulate, AudioBuffers& in,
                                       AudioBuffers& out, int frames, std::uint64_t& total) {
    std::uint64_t stale = 0;
    interposer::take(stale);
    e.context().call(AudioThread, "%s(%d frames), watched",
                     accumulate ? "processAccumulate" : "processReplace", frames);
    // Armed around the record's function alone: nothing of the validator runs in between.
    interposer::arm(true);
    if (accumulate) {
        e.instance().processAccumulate(in.pointers(), out.pointers(), frames);
    } else {
        e.instance().processReplace(in.pointers(), out.pointers(), frames);
    }
    interposer::arm(false);
    return interposer::take(total);
}

double now() {
#if defined(_WIN32)
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
#else
    // The vDSO clock: no system call the watch would see.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

void watchBlocks(Context& c, Effect& e, int announced, int blocks) {
    AudioBuffers in(e.inputs(), announced);
    AudioBuffers out(e.outputs(), announced);
    const int params = e.parameters();
    const int programs = e.programs();
    std::vector<std::uint8_t> chunk =
        e.hasChunks() ? e.getChunk(true) : std::vector<std::uint8_t>{};
    double phase = 0.0;
    int reported = 0;
    for (int block = 0; block < blocks; ++block) {
        // The host's changes between blocks, on this thread but unwatched.
        const int change = c.uniformInt(0, 9);
        if (change < 4 && params > 0) {
            e.setParameter(c.uniformInt(0, params - 1), static_cast<float>(c.uniform(0.0, 1.0)));
        } else if (change == 4 && programs > 0) {
            e.setProgram(c.uniformInt(0, programs - 1));
        } else if (change == 5 && !chunk.empty()) {
            e.setChunk(chunk, true);
        }
        fillSignal(in, c.rng(), 44100.0, phase);
        const int frames = block % 3 == 2 ? c.uniformInt(1, announced) : announced;
        std::uint64_t total = 0;
        const auto events = watched(e, block % 2 == 1, in, out, frames, total);
        c.addCases();
        if (!events.empty() && reported < 3) {
            ++reported;
            c.fail("%s (%d frames of %d announced) made %s on the audio thread",
                   block % 2 == 1 ? "processAccumulate" : "processReplace", frames, announced,
                   summary(events, total).c_str());
            describe(c, events.front());
        }
    }
}

void longerThanAnnounced(Context& c, Effect& e) {
    e.configure(44100.0f, 64);
    AudioBuffers in(e.inputs(), 65);
    AudioBuffers out(e.outputs(), 65);
    double phase = 0.0;
    fillSignal(in, c.rng(), 44100.0, phase);
    std::uint64_t total = 0;
    watched(e, false, in, out, 64, total);
    const auto events = watched(e, false, in, out, 65, total);
    c.addCases();
    if (!events.empty()) {
        c.warn("a block longer than announced (65 > 64 frames) made %s on the audio thread "
               "(the engine is rebuilt for it)",
               summary(events, total).c_str());
        describe(c, events.front());
    }
    // Rebuilt for the longer block, the instance is quiet again at that size.
    std::uint64_t after = 0;
    const auto again = watched(e, false, in, out, 65, after);
    c.addCases();
    if (!again.empty()) {
        c.fail("after a longer block was taken, the next block of that size still made %s",
               summary(again, after).c_str());
        describe(c, again.front());
    }
}

// One timed session of 64-frame blocks at 44.1 kHz: every program in turn, with a parameter
// change before one block in eight, as a host automates. Answers each block's time; the first
// block after each program change counts like any other.
std::vector<double> timedSession(Context& c, Effect& e, std::mt19937_64 rng, int perProgram) {
    constexpr double Rate = 44100.0;
    constexpr int Frames = 64;
    AudioBuffers in(e.inputs(), Frames);
    AudioBuffers out(e.outputs(), Frames);
    const int programs = std::max(e.programs(), 1);
    const int params = e.parameters();
    std::uniform_int_distribution<int> eighth(0, 7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(programs) * perProgram);
    double phase = 0.0;
    for (int p = 0; p < programs; ++p) {
        if (e.programs() > 0) {
            e.setProgram(p);
        }
        for (int block = 0; block < perProgram; ++block) {
            if (params > 0 && eighth(rng) == 0) {
                e.setParameter(std::uniform_int_distribution<int>(0, params - 1)(rng), value(rng));
            }
            fillSignal(in, rng, Rate, phase);
            c.call(AudioThread, "processReplace(64 frames), timed");
            const double start = now();
            e.instance().processReplace(in.pointers(), out.pointers(), Frames);
            times.push_back(now() - start);
        }
    }
    return times;
}

// The worst block is the module's, not the machine's: the same session (same seed, same
// changes, same input) is played Passes times on one instance, and each block's time is the
// least of its passes. Preemption, an interrupt or another process lands on one pass's block;
// a block the module makes slow (a program change, coefficient updates, a slow path) is slow in
// every pass. The worst single time of any pass, machine included, is reported beside it.
void blockTiming(Context& c, Effect& e) {
    constexpr double Rate = 44100.0;
    constexpr int Frames = 64;
    constexpr int Passes = 5;
    e.configure(static_cast<float>(Rate), Frames);
    const int perProgram = c.scaled(2000, 250);
    const std::mt19937_64 session = c.forkRng(0x7469'6d65);
    // An unmeasured pass first: the instance's memory and the code are touched once.
    timedSession(c, e, session, perProgram);
    std::vector<double> least;
    double rawWorst = 0.0;
    for (int pass = 0; pass < Passes; ++pass) {
        const std::vector<double> times = timedSession(c, e, session, perProgram);
        rawWorst = std::max(rawWorst, *std::max_element(times.begin(), times.end()));
        if (least.empty()) {
            least = times;
        } else {
            std::transform(least.begin(), least.end(), times.begin(), least.begin(),
                           [](double a, double b) { return std::min(a, b); });
        }
    }
    std::vector<double> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    const double duration = Frames / Rate;
    Figures& f = c.figures();
    f.blockSampleRate = Rate;
    f.blockFrames = Frames;
    f.blockDurationSeconds = duration;
    f.blockPasses = Passes;
    f.worstBlockSeconds = sorted.back();
    f.medianBlockSeconds = sorted[sorted.size() / 2];
    f.rawWorstBlockSeconds = rawWorst;
    c.addCases(sorted.size());
    const auto worstAt = static_cast<int>(std::max_element(least.begin(), least.end()) -
                                          least.begin());
    c.detail("64-frame blocks at 44.1 kHz (%.1f us), least of %d passes over %zu blocks: median "
             "%.2f us (%.2f %%), worst %.1f us (%.2f %%, program %d's block %d)",
             duration * 1e6, Passes, sorted.size(), f.medianBlockSeconds * 1e6,
             100.0 * f.medianBlockSeconds / duration, f.worstBlockSeconds * 1e6,
             100.0 * f.worstBlockSeconds / duration, worstAt / perProgram, worstAt % perProgram);
    c.detail("worst single block of any pass, the machine's interruptions included: %.1f us "
             "(%.2f %%)",
             rawWorst * 1e6, 100.0 * rawWorst / duration);
    if (f.worstBlockSeconds > duration) {
        c.warn("the worst 64-frame block took %.0f us, longer than its %.0f us of audio",
               f.worstBlockSeconds * 1e6, duration * 1e6);
    }
}

} // namespace

void runRealTime(Context& c) {
    if (!interposer::preloadable) {
        c.skip("%s", interposer::notPreloadable);
        return;
    }
    if (!interposer::present()) {
        c.fail("the real-time interposer (%s beside kyx-validate) is not loaded",
               interposer::LibraryName);
        return;
    }
    auto e = c.instantiate();
    e->configure(44100.0f, 64);
    watchBlocks(c, *e, 64, c.scaled(3000, 300));
    e->configure(48000.0f, 512);
    watchBlocks(c, *e, 512, c.scaled(600, 60));
    longerThanAnnounced(c, *e);
    blockTiming(c, *e);
    char text[128];
    std::snprintf(text, sizeof text,
                  "no watched call; worst 64-frame block %.2f %% of its duration",
                  100.0 * c.figures().worstBlockSeconds / c.figures().blockDurationSeconds);
    c.setSummary(text);
}

} // namespace kyxvalidate
