#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace gravelmor::layout {

// Parameter changes that a host makes from its own threads, announced to the editor's window
// thread without a lock: a flag for each parameter that changed. The window thread takes them at
// its idle and shows each flagged parameter's value as the effect reports it then, so that the
// panel ends at the newest value whichever thread set it last (a value handed over with the flag
// could be older than one the window thread set meanwhile, or newer than one it set before).
class ParameterHandover {
public:
    explicit ParameterHandover(int count);

    int count() const { return count_; }

    // Any thread, after the effect holds the new value; an index outside 0..count-1 is ignored.
    void post(int index);
    // The window thread: apply(index) for every parameter posted since the last call, in index
    // order. One posted again meanwhile is taken at the next call (or now, if it came before
    // its parameter's turn).
    template <class Apply> void take(Apply&& apply);
    // The window thread: nothing waits any more.
    void clear();

    // The window thread is the one that opened the editor; changes made on it need no handover.
    void setWindowThread() { windowThread_.store(std::this_thread::get_id()); }
    bool onWindowThread() const { return windowThread_.load() == std::this_thread::get_id(); }

private:
    static constexpr int WordBits = 32;

    int count_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waiting_;
    std::atomic<std::thread::id> windowThread_{};
};

template <class Apply> void ParameterHandover::take(Apply&& apply) {
    const int words = (count_ + WordBits - 1) / WordBits;
    for (int w = 0; w < words; ++w) {
        // Acquiring the flags: what the poster stored before raising one is seen.
        std::uint32_t bits = waiting_[w].exchange(0, std::memory_order_acq_rel);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1) {
            if (bits & 1u) {
                apply(w * WordBits + bit);
            }
        }
    }
}

} // namespace gravelmor::layout
