#include "layout/ParameterHandover.h"

#include <algorithm>

namespace gravelmor::layout {

ParameterHandover::ParameterHandover(int count)
    : count_(std::max(count, 0)), values_(new std::atomic<float>[std::size_t(count_)]),
      waiting_(new std::atomic<std::uint32_t>[std::size_t((count_ + WordBits - 1) / WordBits)]) {
    for (int i = 0; i < count_; ++i) {
        values_[i].store(0.0f, std::memory_order_relaxed);
    }
    clear();
}

void ParameterHandover::post(int index, float value) {
    if (index < 0 || index >= count_) {
        return;
    }
    // The value first, then its flag: the window thread that sees the flag sees the value.
    values_[index].store(value, std::memory_order_relaxed);
    waiting_[index / WordBits].fetch_or(1u << (index % WordBits), std::memory_order_release);
}

void ParameterHandover::withdraw(int index) {
    if (index < 0 || index >= count_) {
        return;
    }
    waiting_[index / WordBits].fetch_and(~(1u << (index % WordBits)), std::memory_order_relaxed);
}

void ParameterHandover::clear() {
    const int words = (count_ + WordBits - 1) / WordBits;
    for (int w = 0; w < words; ++w) {
        waiting_[w].store(0, std::memory_order_relaxed);
    }
}

} // namespace gravelmor::layout
