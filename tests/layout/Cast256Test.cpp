/*
 * Checks the block cipher against fixed key and ciphertext pairs, by round trips on seeded random
 * data, and for a key one byte short of sixteen. Each test builds a cipher from a key pointer and
 * length, then transforms a 16-byte block in place, so the round trip keeps its own copy of the
 * input. Fixed keys and results are written as hex and pass through one helper before use.
 */
#include "layout/Cast256.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using gravelmor::layout::Cast256;

namespace {

// Turns two hex digits at a time into a byte, so "2342" gives 0x23, 0x42. The loop needs a full
// pair, so a trailing odd digit is dropped.
std::vector<std::uint8_t> bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

// The published test vectors of the cipher: a zero block under three keys.
TEST(Cast256, PublishedVectors) {
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"2342bb9efa38542c0af75647f29f615d", "c842a08972b43d20836c91d1b7530f6b"},
        {"2342bb9efa38542cbed0ac83940ac298bac77a7717942863", "1b386c0210dcadcbdd0e41aa08a7a7e8"},
        {"2342bb9efa38542cbed0ac83940ac2988d7c47ce264908461cc1b5137ae6b604",
         "4f6a2038286897b9c9870136553317fa"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> key = bytes(c.key);
        const Cast256 cipher(key.data(), key.size());
        std::uint8_t block[16] = {};
        cipher.encryptBlock(block);
        EXPECT_EQ(std::vector<std::uint8_t>(block, block + 16), bytes(c.cipher)) << c.key;
        // Decrypts the result of the line above in place with the same cipher object, so the zero
        // block must come back.
        cipher.decryptBlock(block);
        EXPECT_EQ(std::vector<std::uint8_t>(block, block + 16), std::vector<std::uint8_t>(16, 0));
    }
}

TEST(Cast256, DecryptionUndoesEncryptionForEveryKeyLength) {
    std::mt19937 random(7);
    for (std::size_t length : {16u, 20u, 24u, 28u, 32u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint8_t> key(length);
            for (auto& b : key)
                b = std::uint8_t(random());
            const Cast256 cipher(key.data(), key.size());
            std::uint8_t block[16], original[16];
            for (auto& b : original)
                b = std::uint8_t(random());
            std::copy(original, original + 16, block);
            cipher.encryptBlock(block);
            // Without this check a cipher that left the block unchanged both ways would pass the
            // round trip.
            EXPECT_NE(std::vector<std::uint8_t>(block, block + 16),
                      std::vector<std::uint8_t>(original, original + 16));
            cipher.decryptBlock(block);
            EXPECT_EQ(std::vector<std::uint8_t>(block, block + 16),
                      std::vector<std::uint8_t>(original, original + 16));
        }
    }
}

// A key shorter than a whole step is the same key with zero bytes appended.
TEST(Cast256, ShortKeysArePaddedWithZeros) {
    // Thirty hex digits make 15 bytes, so the resize below appends exactly one zero byte.
    const std::vector<std::uint8_t> key = bytes("2342bb9efa38542c0af75647f29f61");
    std::vector<std::uint8_t> padded = key;
    padded.resize(16, 0);
    std::uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 3};
    Cast256(key.data(), key.size()).encryptBlock(a);
    Cast256(padded.data(), padded.size()).encryptBlock(b);
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + 16), std::vector<std::uint8_t>(b, b + 16));
}
