/*
 * Hands out zeroed, 8-byte-aligned arrays by advancing an offset in the newest block of a chain.
 * When that block lacks room, a new one is linked behind it and used from then on. Arrays are not
 * returned singly; the memory goes with the arena.
 */
#include "dsp/FilterArena.h"

#include <algorithm>
#include <cstdint>

namespace gravelmor::dsp {

namespace {

constexpr std::size_t alignment = 8;

// Rounds up to a multiple of 8: 12 gives 19 / 8 * 8 = 16.
std::size_t roundUp(std::size_t n) {
    return (n + alignment - 1) / alignment * alignment;
}

} // namespace

FilterArena::FilterArena(std::size_t bytes) {
    // The extra 8 bytes leave room to align the first array, so a request for 40 reserves 48.
    first_.size = roundUp(std::max<std::size_t>(bytes, alignment)) + alignment;
    // Value-initialised: the block starts as zeros.
    first_.memory = std::make_unique<std::byte[]>(first_.size);
}

FilterArena::~FilterArena() {
    // Unlink iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<Block> next = std::move(first_.next);
    while (next) {
        // The move detaches the successor before the old block is deleted, so the deletion does
        // not recurse.
        next = std::move(next->next);
    }
}

void* FilterArena::take(std::size_t bytes) {
    bytes = roundUp(bytes);
    for (;;) {
        Block& block = *last_;
        auto base = reinterpret_cast<std::uintptr_t>(block.memory.get());
        std::uintptr_t start = (base + block.used + alignment - 1) / alignment * alignment;
        std::size_t offset = start - base;
        if (offset + bytes <= block.size) {
            block.used = offset + bytes;
            return block.memory.get() + offset;
        }
        auto extra = std::make_unique<Block>();
        // Large enough for the request plus its alignment padding, so the next pass of the loop
        // finds room.
        extra->size = std::max(bytes, block.size) + alignment;
        extra->memory = std::make_unique<std::byte[]>(extra->size);
        block.next = std::move(extra);
        last_ = block.next.get();
    }
}

double* FilterArena::doubles(std::size_t count) {
    return static_cast<double*>(take(count * sizeof(double)));
}

std::size_t FilterArena::capacity() const {
    std::size_t total = 0;
    for (const Block* b = &first_; b != nullptr; b = b->next.get()) {
        total += b->size;
    }
    return total;
}

std::size_t FilterArena::blockCount() const {
    std::size_t n = 0;
    for (const Block* b = &first_; b != nullptr; b = b->next.get()) {
        ++n;
    }
    return n;
}

} // namespace gravelmor::dsp
