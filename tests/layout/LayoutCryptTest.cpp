/*
 * Checks that layout documents survive encryption and decryption, and how their last block and
 * their keys are handled. Most tests pass a key explicitly and compare the decrypted text with the
 * original, which may be followed by zeros up to a multiple of 16 bytes. One test goes on to feed
 * that text to the reader, and another parses key files. The test of the process key depends on
 * order: it expects a failure before the key is set, and that key is shared by the whole process.
 */
#include "layout/LayoutCrypt.h"

#include "LayoutTestDocuments.h"
#include "layout/Cast256.h"
#include "layout/IntegratorKey.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace gravelmor::layout;

namespace {

// The valid texts in KeyFiles spell out these same bytes, so the two must be changed together.
const LayoutKey TestKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                        0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

} // namespace

TEST(LayoutCrypt, RoundTripsFillTheLastBlockWithZeros) {
    // The lengths lie on and around the edges of 16 and 512 bytes. For 17, (17 + 15) / 16 gives 2
    // blocks, so 32 bytes are stored and 15 zeros follow the text. For 0 nothing is stored.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 511u, 512u, 513u, 1000u}) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = char('a' + i % 26);
        const std::string stored = encryptLayout(text, TestKey);
        const std::size_t blocks = (length + 15) / 16;
        ASSERT_EQ(stored.size(), blocks * 16) << length;
        if (length >= 16) {
            EXPECT_NE(stored.substr(0, 16), text.substr(0, 16));
        }
        const std::string back = decryptLayout(stored, TestKey);
        EXPECT_EQ(back, text + std::string(blocks * 16 - length, '\0')) << length;
    }
}

TEST(LayoutCrypt, AShortLastBlockIsFilledWithZerosBeforeItIsDecrypted) {
    // Cutting 32 stored bytes to 20 leaves one whole block and 4 bytes of the second. The expected
    // second half is computed with the cipher directly, from those 4 bytes and 12 zeros, without
    // using the block before it.
    const std::string stored = encryptLayout(std::string(32, 'q'), TestKey).substr(0, 20);
    const std::string plain = decryptLayout(stored, TestKey);
    ASSERT_EQ(plain.size(), 32u);
    EXPECT_EQ(plain.substr(0, 16), std::string(16, 'q'));
    std::uint8_t block[16] = {};
    std::copy(stored.begin() + 16, stored.end(), block);
    Cast256(TestKey.data(), TestKey.size()).decryptBlock(block);
    EXPECT_EQ(plain.substr(16), std::string(reinterpret_cast<const char*>(block), 16));
}

TEST(LayoutCrypt, AnotherKeyGivesAnotherText) {
    LayoutKey other = TestKey;
    // One flipped bit, 0x10 to 0x11 in the last byte, is enough to change the first block.
    other[15] ^= 1;
    const std::string stored = encryptLayout(ExampleLayout, TestKey);
    EXPECT_NE(decryptLayout(stored, other).substr(0, 16), std::string(ExampleLayout).substr(0, 16));
}

TEST(LayoutCrypt, StoredDocumentsAreBounded) {
    std::istringstream in(std::string(MaxStoredLayoutBytes + 16, 'x'));
    std::ostringstream out;
    EXPECT_THROW(decryptLayout(in, out, TestKey), LayoutError);
}

TEST(LayoutCrypt, DecryptedDocumentsReadAsTheirText) {
    // The zero fill of the last block ends the text for the reader.
    const std::string plain = decryptLayout(encryptLayout(ExampleLayout, TestKey), TestKey);
    LayoutReader reader;
    reader.parse(plain);
    ASSERT_EQ(reader.controlCount(), 1);
    EXPECT_EQ(reader.controls()[0].parameter, 0);
}

TEST(LayoutCrypt, TheProcessKeyIsTheIntegratorsSetting) {
    // This has to run before setLayoutKey. The input is one whole block, so its length is not the
    // reason for the exception.
    EXPECT_THROW(decryptLayout(std::string(16, 'x')), LayoutError);
    setLayoutKey(integratorLayoutKey());
    ASSERT_TRUE(layoutKey());
    EXPECT_EQ(*layoutKey(), integratorLayoutKey());
    const std::string stored = encryptLayout(ExampleLayout, integratorLayoutKey());
    EXPECT_EQ(decryptLayout(stored).substr(0, 12), "<parameters>");
}

TEST(LayoutCrypt, KeyFiles) {
    struct Case {
        const char* text;
        bool valid;
    };
    // A key is 32 hex digits in either case, with spaces, line ends and comments skipped. The
    // rejected texts have 31 digits, 33 digits, a "g", and a comment that swallows the second half
    // and leaves 16.
    const Case cases[] = {
        {"0123456789abcdeffedcba9876543210", true},
        {"# a comment\n0123 4567 89AB CDEF\r\nfedc ba98 7654 3210\n", true},
        {"0123456789abcdeffedcba987654321", false},
        {"0123456789abcdeffedcba98765432100", false},
        {"0123456789abcdeffedcba987654321g", false},
        {"0123456789abcdef # fedcba9876543210", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto key = parseLayoutKey(c.text);
        EXPECT_EQ(key.has_value(), c.valid) << c.text;
        if (key) {
            EXPECT_EQ(*key, TestKey) << c.text;
        }
    }
}
