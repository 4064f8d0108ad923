/*
 * Moves whole files between disk and memory in binary mode, and judges from the bytes alone
 * whether they are a layout's text or its encrypted form. A failure is returned as the system's
 * message text, and an empty string means success. errno is cleared before a file is opened, so
 * that an earlier failure is not reported as this one's.
 */
#include "Documents.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kyxlayout {
namespace {

// Closes the file on every path out. unique_ptr does not call it for a null pointer, so a failed
// fopen needs no case of its own.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
}

// The length of the UTF-8 sequence at s, or 0 when it is not one.
std::size_t utf8Sequence(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t length = lead >= 0xf0 && lead <= 0xf4   ? 4
                               : lead >= 0xe0                 ? 3
                               : lead >= 0xc2 && lead <= 0xdf ? 2
                                                              : 0;
    if (length == 0 || s.size() < length)
        return 0;
    // Each following byte must have the form 10xxxxxx: 0xc3 0xa9 passes as two bytes, since 0xa9 &
    // 0xc0 is 0x80.
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80)
            return 0;
    return length;
}

} // namespace

FileBytes readFile(const std::string& path, std::size_t limit) {
    FileBytes result;
    // Said the same on every system (a directory opens on Linux and fails at the first read;
    // Windows refuses it as a permission).
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        result.error = "Is a directory";
        return result;
    }
    errno = 0;
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        result.error = std::strerror(errno ? errno : ENOENT);
        return result;
    }
    char buffer[4096];
    // The size is tested before each block, so the result may pass the limit by part of a block:
    // with a limit of 10000 the loop stops at 12288 bytes at the latest.
    while (result.bytes.size() <= limit) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        result.bytes.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    if (std::ferror(file.get()))
        result.error = std::strerror(errno ? errno : EIO);
    return result;
}

std::string writeFile(const std::string& path, const std::string& bytes) {
    errno = 0;
    const File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return std::strerror(errno ? errno : EACCES);
    // Flushed here because the closer drops the result of fclose, and a full disk may show only
    // when the buffer is written out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0)
        return std::strerror(errno ? errno : EIO);
    return {};
}

bool isLayoutText(std::string_view decrypted) {
    const std::size_t end = std::min(decrypted.find('\0'), decrypted.size());
    for (std::size_t i = end; i < decrypted.size(); ++i)
        if (decrypted[i] != '\0')
            return false;
    const std::string_view text = decrypted.substr(0, end);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] != '<')
        return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (isControl(c))
                return false;
            ++i;
            continue;
        }
        const std::size_t n = utf8Sequence(text.substr(i));
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool looksStored(std::string_view bytes) {
    // Plain text can fill whole blocks by chance, so the length alone does not decide.
    if (bytes.empty() || bytes.size() % 16 != 0)
        return false;
    for (char c : bytes)
        if (isControl(static_cast<unsigned char>(c)))
            return true;
    return false;
}

} // namespace kyxlayout
