#pragma once

// The validator's side of the real-time interposer: a library preloaded into the child of the
// real-time scenario that intercepts allocation, lock, sleep and file calls. It watches only the
// thread that armed it, and only while armed; each call it sees is recorded with a backtrace in
// memory of its own, so that watching allocates nothing.

#include <cstdint>
#include <string>
#include <vector>

// The library's C interface, found with dlsym in a process it was preloaded into.
extern "C" {
struct KyxRtEvent {
    char function[32];
    int depth;
    void* frames[24];
};
}

namespace kyxvalidate::interposer {

constexpr const char* LibraryName = "libkyx-validate-rt.so";

// A sanitizer's runtime owns the allocator and must come first in the process: no preload then.
// Windows has no preloading; the watch is an ELF interposer.
#if defined(_WIN32)
constexpr bool preloadable = false;
constexpr const char* notPreloadable = "no interposer on Windows: the watch runs on Linux";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool preloadable = false;
constexpr const char* notPreloadable =
    "skipped in a sanitizer build: its runtime owns the allocator the watch would stand in for";
#else
constexpr bool preloadable = true;
constexpr const char* notPreloadable = "";
#endif

// Whether the library is in this process.
bool present();
// Arms or disarms the watch on the calling thread; nothing without the library.
void arm(bool on);

// Disarms the calling thread for its lifetime and rearms it after, if it was armed.
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool wasArmed_;
};

struct Event {
    std::string function;
    std::vector<std::string> backtrace;
};

// The calls seen since the last take, and how many there were in all (more than are kept).
std::vector<Event> take(std::uint64_t& total);

} // namespace kyxvalidate::interposer
