/*
 * Holds the process-wide layout key, reads keys from their text form and converts documents
 * between plain and stored form with Cast256. The string overloads of decryptLayout lead to the
 * stream one, which does the work block by block. No text length is stored, so the zero bytes that
 * fill the last block stay at the end of the decrypted text.
 */
#include "layout/LayoutCrypt.h"

#include "layout/Cast256.h"
#include "layout/LayoutError.h"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace gravelmor::layout {
namespace {

// Guards processKey. Both accessors copy the key under the lock, so callers never hold a reference
// into it.
std::mutex keyMutex;
std::optional<LayoutKey> processKey;

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void setLayoutKey(const LayoutKey& key) {
    std::lock_guard lock(keyMutex);
    processKey = key;
}

std::optional<LayoutKey> layoutKey() {
    std::lock_guard lock(keyMutex);
    return processKey;
}

std::optional<LayoutKey> parseLayoutKey(std::string_view text) {
    LayoutKey key{};
    std::size_t digits = 0;
    bool lineStart = true, comment = false;
    for (char c : text) {
        if (c == '\n') {
            lineStart = true;
            comment = false;
            continue;
        }
        if (comment)
            continue;
        // Blanks don't end the line start, so an indented '#' still opens a comment. After a digit
        // on the same line, '#' is an invalid character and the whole text is refused.
        if (lineStart && c == '#') {
            comment = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        lineStart = false;
        const int v = hexValue(c);
        if (v < 0 || digits >= 2 * key.size())
            return std::nullopt;
        // Two digits share a byte, the first ending up in the high half: "4B" makes 0x04, then
        // 0x4B.
        key[digits / 2] = std::uint8_t(key[digits / 2] << 4 | v);
        ++digits;
    }
    if (digits != 2 * key.size())
        return std::nullopt;
    return key;
}

void decryptLayout(std::istream& in, std::ostream& out, const LayoutKey& key) {
    const Cast256 cipher(key.data(), key.size());
    std::size_t total = 0;
    for (;;) {
        std::uint8_t block[Cast256::BlockSize] = {};
        in.read(reinterpret_cast<char*>(block), std::streamsize(sizeof block));
        const auto got = std::size_t(in.gcount());
        if (got == 0)
            break;
        total += got;
        // The total is checked before this block is decrypted, but earlier blocks are already in
        // out when it throws.
        if (total > MaxStoredLayoutBytes)
            throw LayoutError("stored layout document too large", 0);
        cipher.decryptBlock(block);
        out.write(reinterpret_cast<const char*>(block), std::streamsize(sizeof block));
        if (got < sizeof block)
            break;
    }
}

std::string decryptLayout(std::string_view stored, const LayoutKey& key) {
    std::istringstream in{std::string(stored)};
    std::ostringstream out;
    decryptLayout(in, out, key);
    return std::move(out).str();
}

std::string decryptLayout(std::string_view stored) {
    const std::optional<LayoutKey> key = layoutKey();
    if (!key)
        throw LayoutError("no layout key has been set", 0);
    return decryptLayout(stored, *key);
}

std::string encryptLayout(std::string_view text, const LayoutKey& key) {
    const Cast256 cipher(key.data(), key.size());
    std::string out;
    // Rounds up to whole blocks: 20 characters reserve 32 bytes, and an empty text stays empty.
    out.reserve((text.size() + Cast256::BlockSize - 1) / Cast256::BlockSize * Cast256::BlockSize);
    for (std::size_t at = 0; at < text.size(); at += Cast256::BlockSize) {
        std::uint8_t block[Cast256::BlockSize] = {};
        const std::size_t n = std::min(Cast256::BlockSize, text.size() - at);
        std::copy_n(text.data() + at, n, block);
        cipher.encryptBlock(block);
        out.append(reinterpret_cast<const char*>(block), sizeof block);
    }
    return out;
}

} // namespace gravelmor::layout
