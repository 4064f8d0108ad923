// Our cipher against the one of the system's crypto library, on random keys and blocks.
#include "layout/Cast256.h"

#include <crypto++/cast.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using gravelmor::layout::Cast256;

TEST(Cast256Reference, MatchesTheSystemLibraryOnRandomKeysAndBlocks) {
    // A fixed seed makes the sequence the same on each run, so a mismatch can be reproduced.
    std::mt19937 random(2612);
    for (std::size_t length : {16u, 20u, 24u, 28u, 32u}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::uint8_t> key(length);
            for (auto& b : key)
                b = std::uint8_t(random());
            std::uint8_t plain[16], ours[16], theirs[16];
            for (auto& b : plain)
                b = std::uint8_t(random());

            const Cast256 cipher(key.data(), key.size());
            // encryptBlock overwrites its argument, so it gets a copy; plain must stay intact for
            // the library's call and for the decryption half below.
            std::copy(plain, plain + 16, ours);
            cipher.encryptBlock(ours);
            CryptoPP::CAST256::Encryption reference(key.data(), key.size());
            reference.ProcessBlock(plain, theirs);
            // Wrapping the arrays in vectors compares their contents; comparing the arrays
            // directly would compare addresses.
            ASSERT_EQ(std::vector<std::uint8_t>(ours, ours + 16),
                      std::vector<std::uint8_t>(theirs, theirs + 16))
                << "key length " << length;

            CryptoPP::CAST256::Decryption inverse(key.data(), key.size());
            std::uint8_t back[16];
            // The random block now serves as ciphertext. Decryption is thus held against the
            // library directly and does not depend on our encryption being right.
            inverse.ProcessBlock(plain, theirs);
            std::copy(plain, plain + 16, back);
            cipher.decryptBlock(back);
            ASSERT_EQ(std::vector<std::uint8_t>(back, back + 16),
                      std::vector<std::uint8_t>(theirs, theirs + 16));
        }
    }
}
