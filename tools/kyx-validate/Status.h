#pragma once

// What a scenario's child process reports to the validator: one fixed-layout page of shared
// memory, written by the child as it runs and read by the parent after the child has ended (or
// been stopped). Nothing in it needs the child's heap, so a crash cannot take the result with it.

#include <atomic>
#include <cstdint>

namespace kyxvalidate {

enum class Verdict : int { Pass = 0, Skip = 1, Warn = 2, Fail = 3 };

const char* verdictName(Verdict verdict);

// Threads a scenario drives the module from; each has its own "call in progress" text.
constexpr int AudioThread = 0;
constexpr int HostThread = 1;
constexpr int ThreadSlots = 2;

struct Figures {
    // The real-time scenario's block timing against the block's own duration: the worst and the
    // median of each block's least time over the passes of the same session, and the worst
    // single time of any pass (the machine's interruptions included).
    double blockSampleRate = 0.0;
    int blockFrames = 0;
    int blockPasses = 0;
    double worstBlockSeconds = -1.0;
    double medianBlockSeconds = -1.0;
    double rawWorstBlockSeconds = -1.0;
    double blockDurationSeconds = 0.0;
    // The silence-and-denormals scenario: median block time with denormal input over the median
    // with a normal signal.
    double denormalCostRatio = -1.0;
};

struct StatusPage {
    // Raised on every call into the module, so a stalled child can be told from a busy one.
    std::atomic<std::uint64_t> heartbeat;
    std::atomic<int> finished;
    Verdict verdict;
    std::uint64_t cases;
    std::uint64_t failures;
    std::uint64_t warnings;
    // Set when the module file could not be loaded, or its first instance not be made: every
    // other scenario would fail the same way.
    int moduleUnusable;
    Figures figures;
    char calls[ThreadSlots][256];
    char reason[1024];
    // Further lines for the reader (backtraces, the other failures), each ending in '\n'.
    char detail[12288];
};

} // namespace kyxvalidate
