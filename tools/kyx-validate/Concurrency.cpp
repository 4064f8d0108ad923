// concurrency: a processing thread plays 64-frame blocks without pause while a second thread
// automates parameters, loads chunks, changes programs and reads texts, as hosts do from their
// user-interface and automation threads. The output must stay finite and the instance must end
// in a state whose chunk round-trips. Built with ThreadSanitizer (the tsan preset), a data race
// ends the child with the sanitizer's report, which fails the scenario.

#include "Context.h"
#include "Scenarios.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace kyxvalidate {

using namespace gravelmor::host;

void runConcurrency(Context& c) {
    auto audio = c.instantiate(AudioThread);
    audio->configure(44100.0f, 64);
    auto host = audio->view(HostThread);
    const int params = audio->parameters();
    const int programs = audio->programs();

    // Valid chunks to load while processing: each program's and a bank.
    std::vector<std::vector<std::uint8_t>> programChunks;
    std::vector<std::uint8_t> bank;
    if (audio->hasChunks()) {
        for (int p = 0; p < programs; ++p) {
            audio->setProgram(p);
            programChunks.push_back(audio->getChunk(true));
        }
        bank = audio->getChunk(false);
        if (programs > 0) {
            audio->setProgram(0);
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> nonFinite{0};
    std::mt19937_64 audioRng = c.forkRng(1);
    std::thread player([&] {
        AudioBuffers in(audio->inputs(), 64);
        AudioBuffers out(audio->outputs(), 64);
        double phase = 0.0;
        while (!stop.load(std::memory_order_relaxed)) {
            fillSignal(in, audioRng, 44100.0, phase);
            audio->processReplace(in.pointers(), out.pointers(), 64);
            if (!allFinite(out, 64)) {
                nonFinite.fetch_add(1);
            }
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    const int operations = c.scaled(20000, 2000);
    std::mt19937_64 rng = c.forkRng(2);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    char text[512];
    for (int op = 0; op < operations; ++op) {
        const int what = pick(rng);
        if (what < 55 && params > 0) {
            host->setParameter(static_cast<std::int32_t>(rng() % params), value(rng));
        } else if (what < 65 && programs > 0) {
            host->setProgram(static_cast<std::int32_t>(rng() % programs));
        } else if (what < 75 && !programChunks.empty()) {
            host->setChunk(programChunks[rng() % programChunks.size()], true);
        } else if (what < 78 && !bank.empty()) {
            host->setChunk(bank, false);
        } else if (what < 85 && params > 0) {
            text[0] = '\0';
            host->dispatch(OpGetParameterDisplay, static_cast<std::int32_t>(rng() % params), 0,
                           text);
        } else if (what < 90 && params > 0) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(rng() % 100));
            host->dispatch(OpSetParameterFromText, static_cast<std::int32_t>(rng() % params), 0,
                           text);
        } else if (what < 95 && audio->hasChunks()) {
            host->getChunk(rng() % 2 == 0);
        } else if (params > 0) {
            host->getParameter(static_cast<std::int32_t>(rng() % params));
        }
        // Let the player run now and then, so both sides interleave on any core count.
        if (op % 64 == 0) {
            std::this_thread::yield();
        }
    }
    stop.store(true);
    player.join();
    c.addCases(static_cast<std::uint64_t>(operations));
    if (nonFinite.load() > 0) {
        c.fail("%ld of %ld blocks held non-finite samples while a second thread changed the "
               "state",
               nonFinite.load(), blocks.load());
    }

    // The state the threads left is whole: its chunk carries over to a fresh instance.
    if (audio->hasChunks()) {
        const auto finalBank = audio->getChunk(false);
        auto other = c.instantiate();
        other->setChunk(finalBank, false);
        c.addCases();
        if (other->getChunk(false) != finalBank) {
            c.fail("after the concurrent changes the bank chunk no longer round-trips");
        }
    }
    checkUsable(c, *audio, "the concurrent changes");
    c.setSummary(std::to_string(operations) + " changes against " + std::to_string(blocks.load()) +
                 " blocks");
}

} // namespace kyxvalidate
