#pragma once

#include <cstddef>
#include <memory>

namespace gravelmor::dsp {

// One zero-filled memory block for all arrays of a filter, so that a filter costs one
// allocation at construction and none afterwards. Sub-arrays are 8-byte aligned; should a
// request not fit, a further zeroed block is chained and freed with the arena.
class FilterArena {
public:
    explicit FilterArena(std::size_t bytes);
    ~FilterArena();

    FilterArena(const FilterArena&) = delete;
    FilterArena& operator=(const FilterArena&) = delete;

    // A zeroed array of `count` doubles that lives as long as the arena.
    double* doubles(std::size_t count);

    // Bytes handed out or reserved so far, over the whole chain.
    std::size_t capacity() const;
    std::size_t blockCount() const;

private:
    struct Block {
        std::unique_ptr<std::byte[]> memory;
        std::size_t size = 0;
        std::size_t used = 0;
        std::unique_ptr<Block> next;
    };

    void* take(std::size_t bytes);

    Block first_;
    Block* last_ = &first_;
};

} // namespace gravelmor::dsp
