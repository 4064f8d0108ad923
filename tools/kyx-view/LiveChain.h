#pragma once

// The audio thread's side of kyx-view, apart from JACK: one block in, the module, one block out.
//
// process() takes no lock and allocates nothing. The other threads change what it works with
// only through hold(): while a holder is inside, the audio thread answers silence instead of
// waiting, and a holder waits (sleeping, off the audio thread) until a block in progress ends.

#include "FilePlayer.h"
#include "kyxhost/Processor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kyxview {

// Two output ports whatever the module has: a mono module is heard on both.
constexpr int OutputPorts = 2;

class LiveChain {
public:
    struct Setup {
        std::unique_ptr<kyxhost::BlockProcessor> processor; // null: silence
        int blockSize = 0;                // the longest block the module was set up for
        int moduleInputs = 0;             // the module's connected input pins
        int moduleOutputs = 0;            // its connected output pins, 1 or 2
        std::unique_ptr<LoopBuffer> play; // in place of the input ports, when set
    };

    LiveChain() = default;
    LiveChain(const LiveChain&) = delete;
    LiveChain& operator=(const LiveChain&) = delete;

    // The audio thread: `in` holds the input ports (unused while a file plays), `out` the two
    // output ports.
    void process(float* const* in, float* const* out, int frames) noexcept;

    // Runs fn while no block is processed.
    template <class F> void hold(F&& fn) {
        acquire();
        try {
            fn();
        } catch (...) {
            release();
            throw;
        }
        release();
    }

    // Replaces what process() works with; only inside hold().
    void install(Setup setup);

    // A block longer than the set-up size arrived (and was answered with silence): its length,
    // for the control thread to set the module up again. 0 when none.
    int wantedBlockSize() const { return wantedBlockSize_.load(std::memory_order_relaxed); }
    std::uint64_t blocks() const { return blocks_.load(std::memory_order_relaxed); }
    std::uint64_t silentBlocks() const { return silentBlocks_.load(std::memory_order_relaxed); }

private:
    void acquire();
    void release();
    void silence(float* const* out, int frames) noexcept;

    std::atomic<bool> busy_{false};
    std::atomic<int> wantedBlockSize_{0};
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<std::uint64_t> silentBlocks_{0};

    Setup setup_;
    std::vector<std::vector<float>> playScratch_;
    std::vector<float*> playPointers_;
};

} // namespace kyxview
