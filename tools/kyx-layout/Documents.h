#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyxlayout {

// A file's bytes, or why it cannot be read ("No such file or directory", "Is a directory").
// At most limit + 1 bytes are read, so that a longer file shows as one.
struct FileBytes {
    std::string bytes;
    std::string error;
    bool ok() const { return error.empty(); }
};
FileBytes readFile(const std::string& path, std::size_t limit);

// Writes the bytes; the reason it failed, or empty.
std::string writeFile(const std::string& path, const std::string& bytes);

// A stored form has no checksum, but its decrypted text is recognisable: 8-bit text (UTF-8, no
// control characters but tabs and line ends) that begins with markup, followed by nothing but
// the zero fill of its last block. A wrong key, or bytes that were never a stored layout, give
// random bytes that fail this almost surely.
bool isLayoutText(std::string_view decrypted);

// Whether the bytes look encrypted rather than like a document's text: whole blocks holding
// control characters that no document has.
bool looksStored(std::string_view bytes);

} // namespace kyxlayout
