#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kyxhost {

// A file that is written under a temporary name beside its final one and only renamed into
// place by commit(), so an error or an interrupt never leaves a partial file behind.
class PendingFile {
public:
    // Creates the temporary file; throws ToolError naming `what` (e.g. "OUTPUT") on failure.
    PendingFile(std::string finalPath, const std::string& what);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& finalPath() const { return finalPath_; }

    // Closes the descriptor (if the caller has not) and renames the file into place.
    void commit();
    // Tells commit() that the descriptor was closed elsewhere (libsndfile closes it).
    void releaseDescriptor() { fd_ = -1; }

private:
    void discard();

    std::string finalPath_;
    std::string what_;
    std::string tempPath_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Writes bytes to path through a PendingFile.
void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         const std::string& what);

// Reads a whole file of at most maxBytes; throws ToolError naming `what` on failure.
std::vector<unsigned char> readWholeFile(const std::string& path, const std::string& what,
                                         std::size_t maxBytes);

// Removes every pending temporary file and re-raises SIGINT/SIGTERM when they arrive.
void installInterruptCleanup();

// The directory of the running executable, with a trailing separator; empty if unknown.
std::string executableDirectory();

bool standardErrorIsTerminal();

} // namespace kyxhost
