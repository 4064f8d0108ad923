#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace gravelmor::layout {

// The 16-byte CAST-256 key of all layout documents an editor reads.
using LayoutKey = std::array<std::uint8_t, 16>;

// The process-wide layout key. The integrator supplies it (compiled into the module from a key
// file named at build time) before any editor reads a layout; the library holds no key of its own.
void setLayoutKey(const LayoutKey& key);
std::optional<LayoutKey> layoutKey();

// A key file holds the key as 32 hexadecimal digits; white space and lines starting with '#'
// are ignored. Nothing else is accepted.
std::optional<LayoutKey> parseLayoutKey(std::string_view text);

// The longest stored document a reader takes in; longer ones are refused before decryption.
constexpr std::size_t MaxStoredLayoutBytes = 256 * 1024;

// Decrypts a stored document block by block. A last block shorter than 16 bytes is filled up with
// zero bytes before it is decrypted, and all 16 bytes are written. Throws LayoutError for a stored
// document longer than MaxStoredLayoutBytes.
void decryptLayout(std::istream& in, std::ostream& out, const LayoutKey& key);
std::string decryptLayout(std::string_view stored, const LayoutKey& key);
// With the process-wide key; throws LayoutError when none has been set.
std::string decryptLayout(std::string_view stored);

// The stored form of a document text: encrypted block by block, the last block filled up with
// zero bytes.
std::string encryptLayout(std::string_view text, const LayoutKey& key);

} // namespace gravelmor::layout
