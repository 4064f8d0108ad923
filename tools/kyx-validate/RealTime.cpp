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

void blockTiming(Context& c, Effect& e) {
    constexpr double Rate = 44100.0;
    constexpr int Frames = 64;
    constexpr int WarmUp = 16;
    e.configure(static_cast<float>(Rate), Frames);
    AudioBuffers in(e.inputs(), Frames);
    AudioBuffers out(e.outputs(), Frames);
    const int programs = std::max(e.programs(), 1);
    const int perProgram = c.scaled(4000, 500);
    std::vector<double> times;
    double phase = 0.0;
    for (int p = 0; p < programs; ++p) {
        if (e.programs() > 0) {
            e.setProgram(p);
        }
        for (int block = 0; block < WarmUp + perProgram; ++block) {
            fillSignal(in, c.rng(), Rate, phase);
            c.call(AudioThread, "processReplace(64 frames), timed");
            const double start = now();
            e.instance().processReplace(in.pointers(), out.pointers(), Frames);
            const double took = now() - start;
            if (block >= WarmUp) {
                times.push_back(took);
            }
        }
    }
    std::sort(times.begin(), times.end());
    const double duration = Frames / Rate;
    Figures& f = c.figures();
    f.blockSampleRate = Rate;
    f.blockFrames = Frames;
    f.blockDurationSeconds = duration;
    f.worstBlockSeconds = times.back();
    f.medianBlockSeconds = times[times.size() / 2];
    c.addCases(times.size());
    c.detail("64-frame blocks at 44.1 kHz (%.1f us): median %.2f us (%.2f %%), worst %.1f us "
             "(%.2f %%) over %zu blocks",
             duration * 1e6, f.medianBlockSeconds * 1e6, 100.0 * f.medianBlockSeconds / duration,
             f.worstBlockSeconds * 1e6, 100.0 * f.worstBlockSeconds / duration, times.size());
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
