#include "layout/ParameterHandover.h"

#include <algorithm>

namespace gravelmor::layout {

ParameterHandover::ParameterHandover(int count)
    : count_(std::max(count, 0)),
      waiting_(new std::atomic<std::uint32_t>[std::size_t((count_ + WordBits - 1) / WordBits)]) {
    clear();
}

void ParameterHandover::post(int index) {
    if (index < 0 || index >= count_) {
        return;
    }
    waiting_[index / WordBits].fetch_or(1u << (index % WordBits), std::memory_order_release);
}

void ParameterHandover::clear() {
    const int words = (count_ + WordBits - 1) / WordBits;
    for (int w = 0; w < words; ++w) {
        waiting_[w].store(0, std::memory_order_relaxed);
    }
}

} // namespace gravelmor::layout
