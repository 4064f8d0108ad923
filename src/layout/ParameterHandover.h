#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace gravelmor::layout {

// Parameter changes that a host makes from its own threads, handed to the editor's window
// thread without a lock: the newest value of each parameter and a flag for each one that has a
// value waiting. The window thread takes them at its idle. A change the window thread makes
// itself withdraws the waiting one, which is older, so that the newest value wins.
class ParameterHandover {
public:
    explicit ParameterHandover(int count);

    int count() const { return count_; }

    // Any thread; an index outside 0..count-1 is ignored.
    void post(int index, float value);
    // The window thread: what waits for this parameter is older than its own change.
    void withdraw(int index);
    // The window thread: apply(index, value) for every parameter with a value waiting, in index
    // order. A value posted again meanwhile is taken at the next call (or now, if it came before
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
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waiting_;
    std::atomic<std::thread::id> windowThread_{};
};

template <class Apply> void ParameterHandover::take(Apply&& apply) {
    const int words = (count_ + WordBits - 1) / WordBits;
    for (int w = 0; w < words; ++w) {
        // The flags first, then the values: a value stored before its flag was raised is seen.
        std::uint32_t bits = waiting_[w].exchange(0, std::memory_order_acq_rel);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1) {
            if (bits & 1u) {
                const int index = w * WordBits + bit;
                apply(index, values_[index].load(std::memory_order_relaxed));
            }
        }
    }
}

} // namespace gravelmor::layout
