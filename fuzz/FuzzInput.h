/*
 * Turns the bytes of one fuzz run into numbers, flags, texts and byte blocks by moving a single
 * cursor forward over them. Apart from bytes(), which copies a block directly, the reads are built
 * on byte(), so the order of calls decides which input byte means what. Adding or dropping a read
 * in a target therefore shifts everything after it and changes what a saved input does.
 */
#pragma once

// Reads a fuzz input as a stream of small decisions. Every read succeeds: past the end it
// answers zeros, so any byte string is a valid program for a target, and the mutator's small
// changes make small changes to what a target does.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace gravelmor::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::size_t remaining() const { return empty() ? 0 : size_ - at_; }

    // A zero past the end leaves the cursor where it is, so at_ never exceeds size_.
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    bool flag() { return (byte() & 1) != 0; }
    // 0 .. count-1.
    unsigned choice(unsigned count) { return count == 0 ? 0 : byte() % count; }

    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // The first byte read becomes the highest: if only 01 02 are left, the result is
            // 0x01020000.
            v = (v << 8) | byte();
        }
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float rawFloat() {
        const std::uint32_t bits = u32();
        float f;
        // Copies the bit pattern instead of converting the number, so NaN, infinities and
        // denormals can come out.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // n bytes, fewer at the end of the input.
    std::vector<std::uint8_t> bytes(std::size_t n) {
        // Clamped before the end pointer is formed: with 3 bytes left, asking for 8 copies 3.
        n = n < remaining() ? n : remaining();
        std::vector<std::uint8_t> v(data_ + at_, data_ + at_ + n);
        at_ += n;
        return v;
    }
    // A text of up to maxLength characters (may contain anything but the terminator).
    std::string text(std::size_t maxLength) {
        // The length costs one byte of input. With maxLength 63, a byte of 70 gives 70 % 64 = 6
        // characters, or fewer if the input ends first.
        const std::size_t n = choice(static_cast<unsigned>(maxLength) + 1);
        std::string s;
        for (std::size_t k = 0; k < n && !empty(); ++k) {
            const char c = static_cast<char>(byte());
            // A zero byte becomes a space, so the string's size is also its length as C text.
            s.push_back(c == '\0' ? ' ' : c);
        }
        return s;
    }

    // Values a hostile host would try, or any 32 bits.
    std::int32_t hostileInt() {
        static constexpr std::int32_t table[] = {0,
                                                 1,
                                                 2,
                                                 3,
                                                 -1,
                                                 7,
                                                 8,
                                                 63,
                                                 64,
                                                 65,
                                                 512,
                                                 1024,
                                                 4096,
                                                 65536,
                                                 1 << 30,
                                                 std::numeric_limits<std::int32_t>::max(),
                                                 std::numeric_limits<std::int32_t>::min(),
                                                 -512};
        constexpr unsigned n = sizeof table / sizeof table[0];
        // One choice more than the 18 entries: byte 18 gives k = 18 and reads four raw bytes,
        // while byte 23 gives 23 % 19 = 4, the entry -1.
        const unsigned k = choice(n + 1);
        return k < n ? table[k] : i32();
    }
    float hostileFloat() {
        static constexpr float table[] = {0.0f,
                                          1.0f,
                                          -1.0f,
                                          0.5f,
                                          std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          FLT_MAX,
                                          -FLT_MAX,
                                          FLT_MIN,
                                          std::numeric_limits<float>::denorm_min(),
                                          26.1f,
                                          30.0f,
                                          -30.0f,
                                          1e30f,
                                          44100.0f,
                                          48000.0f,
                                          8000.0f,
                                          1e-30f,
                                          2e9f};
        constexpr unsigned n = sizeof table / sizeof table[0];
        // With 20 entries, k = 20 takes any bit pattern from the next four bytes.
        const unsigned k = choice(n + 1);
        return k < n ? table[k] : rawFloat();
    }

private:
    // Borrowed, not copied: the input must outlive this object.
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace gravelmor::fuzz
