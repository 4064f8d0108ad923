#pragma once

#include <cstddef>
#include <cstdint>

namespace gravelmor::layout {

// The CAST-256 block cipher: 128-bit blocks of four big-endian words, keys of 128 to 256 bits.
// Layout documents are stored encrypted with it block by block; the editor only decrypts, the
// integrator's tool also encrypts.
class Cast256 {
public:
    static constexpr std::size_t BlockSize = 16;

    // keyLength is 16 to 32 bytes in steps of 4; other lengths are padded with zero bytes up to
    // the next step (and cut at 32).
    Cast256(const std::uint8_t* key, std::size_t keyLength);

    void encryptBlock(std::uint8_t block[BlockSize]) const;
    void decryptBlock(std::uint8_t block[BlockSize]) const;

private:
    std::uint32_t km_[12][4];
    std::uint8_t kr_[12][4];
};

} // namespace gravelmor::layout
