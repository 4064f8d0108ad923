#include "kyxhost/Files.h"

#include "kyxhost/Errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace kyxhost {

namespace {

// Temporary names that the interrupt handler removes; plain arrays and lock-free atomics
// because a signal handler may only touch lock-free, allocation-free state. Threads that write
// files at once (a batch render) each claim a slot of their own. The pages of slots never used
// are never touched.
constexpr int MaxPending = 1024;
constexpr std::size_t MaxPathBytes = 4096;
enum : int { SlotFree, SlotFilling, SlotPending };
std::array<std::array<char, MaxPathBytes>, MaxPending> pendingPaths{};
std::array<std::atomic<int>, MaxPending> pendingState{};
static_assert(std::atomic<int>::is_always_lock_free);

// A slot for a temporary file about to be made from `pattern`, which mkstemp then completes
// in the slot itself; -1 when none is free. While the slot fills, an interrupt on another
// thread waits for it, so no file made meanwhile escapes the handler.
int claimPending(const std::string& pattern) {
    if (pattern.size() >= MaxPathBytes) {
        return -1;
    }
    for (int i = 0; i < MaxPending; ++i) {
        int expected = SlotFree;
        if (pendingState[i].compare_exchange_strong(expected, SlotFilling)) {
            std::memcpy(pendingPaths[i].data(), pattern.c_str(), pattern.size() + 1);
            return i;
        }
    }
    return -1;
}

void publishPending(int slot) {
    if (slot >= 0) {
        pendingState[slot].store(SlotPending);
    }
}

void unregisterPending(int slot) {
    if (slot >= 0) {
        pendingState[slot].store(SlotFree);
    }
}

extern "C" void removePendingAndReraise(int sig) {
    for (int i = 0; i < MaxPending; ++i) {
        int state = SlotFilling;
        while ((state = pendingState[i].load()) == SlotFilling) {
            // Another thread is making its file: one system call away.
        }
        if (state == SlotPending) {
            ::unlink(pendingPaths[i].data());
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#if !defined(_WIN32)
// Holds the interrupting signals back while it lives, so that none arrives between making a
// temporary file and registering it for removal.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};
#endif

std::string describeErrno(int err) {
    return std::strerror(err);
}

#if defined(_WIN32)
// Windows paths may use either separator.
constexpr const char* Separators = "/\\";
#else
constexpr const char* Separators = "/";
#endif

} // namespace

PendingFile::PendingFile(std::string finalPath, const std::string& what)
    : finalPath_(std::move(finalPath)), what_(what) {
    // Beside the final name, so the rename stays on one file system.
    const auto slash = finalPath_.find_last_of(Separators);
    const std::string dir = slash == std::string::npos ? "" : finalPath_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? finalPath_ : finalPath_.substr(slash + 1);
    if (base.empty()) {
        throw ToolError("cannot write " + what_ + " '" + finalPath_ + "': not a file name");
    }
    std::string pattern = dir + "." + base + ".partial-XXXXXX";
#if !defined(_WIN32)
    const InterruptsHeld held;
#endif
    // The signals this thread takes are held meanwhile, so the handler never waits for itself.
    slot_ = claimPending(pattern);
    char* name = slot_ >= 0 ? pendingPaths[static_cast<std::size_t>(slot_)].data() : pattern.data();
    fd_ = ::mkstemp(name);
    if (fd_ < 0) {
        const int err = errno;
        unregisterPending(slot_);
        slot_ = -1;
        throw ToolError("cannot write " + what_ + " '" + finalPath_ + "': " + describeErrno(err));
    }
    tempPath_ = name;
    publishPending(slot_);
#if !defined(_WIN32)
    // mkstemp makes the file private; the result should get the usual permissions. The mask
    // can only be read by setting it, which is process-wide: read once, so that threads
    // writing files at once never see another one's momentary 0 (and make files anyone may
    // write). Nothing the tools create meanwhile depends on it: mkstemp gives its own mode.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    ::fchmod(fd_, 0666 & ~mask);
#endif
}

PendingFile::~PendingFile() {
    if (!committed_) {
        discard();
    }
}

void PendingFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
    }
    unregisterPending(slot_);
    slot_ = -1;
}

void PendingFile::commit() {
    if (fd_ >= 0) {
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            const int err = errno;
            discard();
            throw ToolError("cannot write " + what_ + " '" + finalPath_ +
                            "': " + describeErrno(err));
        }
    }
#if defined(_WIN32)
    // The C library's rename does not replace an existing file on Windows.
    if (!MoveFileExA(tempPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD err = GetLastError();
        discard();
        throw ToolError("cannot write " + what_ + " '" + finalPath_ + "': system error " +
                        std::to_string(err));
    }
#else
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int err = errno;
        discard();
        throw ToolError("cannot write " + what_ + " '" + finalPath_ + "': " + describeErrno(err));
    }
#endif
    committed_ = true;
    unregisterPending(slot_);
    slot_ = -1;
}

void writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                         const std::string& what) {
    PendingFile file(path, what);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.descriptor(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ToolError("cannot write " + what + " '" + path + "': " + describeErrno(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    file.commit();
}

std::vector<unsigned char> readWholeFile(const std::string& path, const std::string& what,
                                         std::size_t maxBytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw ToolError("cannot read " + what + " '" + path + "': " + describeErrno(errno));
    }
    std::vector<unsigned char> bytes;
    std::array<unsigned char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        if (bytes.size() > maxBytes) {
            std::fclose(f);
            throw ToolError(what + " '" + path + "' is larger than " + std::to_string(maxBytes) +
                            " bytes");
        }
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        throw ToolError("cannot read " + what + " '" + path + "': " + describeErrno(err));
    }
    return bytes;
}

void installInterruptCleanup() {
    std::signal(SIGINT, removePendingAndReraise);
    std::signal(SIGTERM, removePendingAndReraise);
#if defined(SIGHUP)
    std::signal(SIGHUP, removePendingAndReraise);
#endif
}

std::string executableDirectory() {
    std::array<char, MaxPathBytes> buffer{};
#if defined(_WIN32)
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size() - 1));
    if (n == 0 || n >= buffer.size() - 1) {
        return {};
    }
#else
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
#endif
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.find_last_of(Separators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

} // namespace kyxhost
