// The real-time interposer: preloaded into the child that runs the real-time scenario, it stands
// in front of the C library's allocation, lock, sleep and file functions (and the C++ allocation
// operators). A thread arms it around each process call; every such call made while armed is
// recorded with a backtrace into static memory, then passed on to the real function. Unarmed
// threads pay one thread-local test.

#include "Interposer.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

// glibc's own entry points to its heap. The allocation wrappers call these directly instead of
// looking up the real function with dlsym, which may itself allocate and so lead back into the
// wrapper.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

namespace {

// Calls beyond this number are still counted in total, but get no record.
constexpr int MaxEvents = 16;

// One flag per thread, so arming the audio thread leaves the others unwatched. The initial-exec
// model reads it at a fixed offset from the thread pointer; the dynamic model may allocate a
// thread's storage on first use, which would call malloc from inside malloc. It suits a library
// loaded at program start, as a preloaded one is.
__thread int armed __attribute__((tls_model("initial-exec"))) = 0;

// Fixed storage, so that recording a call needs no allocation. The first kept entries are valid.
KyxRtEvent events[MaxEvents];
std::atomic<int> kept{0};
std::atomic<unsigned long long> total{0};

// Called by the wrappers before they pass a call on. total grows with each call seen while armed;
// a slot is filled only while one is free. With 20 calls, total ends at 20 and kept at 16.
void seen(const char* function) {
    if (armed == 0) {
        return;
    }
    // Disarmed while recording: backtrace must not report itself.
    armed = 0;
    total.fetch_add(1, std::memory_order_relaxed);
    const int slot = kept.load(std::memory_order_relaxed);
    if (slot < MaxEvents) {
        KyxRtEvent& e = events[slot];
        std::strncpy(e.function, function, sizeof e.function - 1);
        // strncpy writes no terminator when the name fills the space it is given.
        e.function[sizeof e.function - 1] = '\0';
        // The trace begins inside this library, which is why describe in RealTime.cpp starts at
        // the third frame.
        e.depth = backtrace(e.frames, static_cast<int>(sizeof e.frames / sizeof e.frames[0]));
        kept.store(slot + 1, std::memory_order_relaxed);
    }
    armed = 1;
}

// RTLD_NEXT searches the libraries after this one and so finds the function the wrapper hides; an
// ordinary lookup could return the wrapper itself, which would then call itself without end. The
// address is copied with memcpy because C++ does not guarantee a cast from an object pointer to a
// function pointer.
template <class F> F next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    F f;
    static_assert(sizeof f == sizeof symbol);
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

// Resolved once at load, before any thread is armed; lazily as a fallback for callers that
// run before this library's constructor.
template <class F> F resolved(F& slot, const char* name) {
    if (slot == nullptr) {
        slot = next<F>(name);
    }
    return slot;
}
// KYX_REAL(read) becomes resolved(real_read, "read"), so a newly wrapped function needs a pointer
// named real_ plus its exact symbol name.
#define KYX_REAL(name) resolved(real_##name, #name)

// Initialised with a constant, so the pointers are already null before any constructor runs, and
// resolved can tell that they still need a lookup.
int (*real_pthread_mutex_lock)(pthread_mutex_t*) = nullptr;
int (*real_pthread_mutex_trylock)(pthread_mutex_t*) = nullptr;
int (*real_pthread_mutex_timedlock)(pthread_mutex_t*, const timespec*) = nullptr;
int (*real_pthread_rwlock_rdlock)(pthread_rwlock_t*) = nullptr;
int (*real_pthread_rwlock_wrlock)(pthread_rwlock_t*) = nullptr;
int (*real_pthread_spin_lock)(pthread_spinlock_t*) = nullptr;
unsigned (*real_sleep)(unsigned) = nullptr;
int (*real_usleep)(useconds_t) = nullptr;
int (*real_nanosleep)(const timespec*, timespec*) = nullptr;
int (*real_clock_nanosleep)(clockid_t, int, const timespec*, timespec*) = nullptr;
int (*real_open)(const char*, int, ...) = nullptr;
int (*real_open64)(const char*, int, ...) = nullptr;
int (*real_openat)(int, const char*, int, ...) = nullptr;
int (*real_creat)(const char*, mode_t) = nullptr;
FILE* (*real_fopen)(const char*, const char*) = nullptr;
FILE* (*real_fopen64)(const char*, const char*) = nullptr;
ssize_t (*real_read)(int, void*, size_t) = nullptr;
ssize_t (*real_write)(int, const void*, size_t) = nullptr;
ssize_t (*real_pread)(int, void*, size_t, off_t) = nullptr;
ssize_t (*real_pwrite)(int, const void*, size_t, off_t) = nullptr;
size_t (*real_fread)(void*, size_t, size_t, FILE*) = nullptr;
size_t (*real_fwrite)(const void*, size_t, size_t, FILE*) = nullptr;

// By the time a wrapper looks up its function, seen has armed the thread again. A first lookup
// made there would have its own allocations recorded as if the module had made them, so the
// lookups are done here. A new wrapper belongs in this list too.
__attribute__((constructor)) void resolveAll() {
    KYX_REAL(pthread_mutex_lock);
    KYX_REAL(pthread_mutex_trylock);
    KYX_REAL(pthread_mutex_timedlock);
    KYX_REAL(pthread_rwlock_rdlock);
    KYX_REAL(pthread_rwlock_wrlock);
    KYX_REAL(pthread_spin_lock);
    KYX_REAL(sleep);
    KYX_REAL(usleep);
    KYX_REAL(nanosleep);
    KYX_REAL(clock_nanosleep);
    KYX_REAL(open);
    KYX_REAL(open64);
    KYX_REAL(openat);
    KYX_REAL(creat);
    KYX_REAL(fopen);
    KYX_REAL(fopen64);
    KYX_REAL(read);
    KYX_REAL(write);
    KYX_REAL(pread);
    KYX_REAL(pwrite);
    KYX_REAL(fread);
    KYX_REAL(fwrite);
    // The first backtrace loads the unwinder, which allocates: do it now, unarmed.
    void* frames[4];
    backtrace(frames, 4);
}

// Shared by the aligned forms of operator new. Zero bytes are raised to one because operator new
// has to return a non-null pointer even then. A null result is left to the caller, which throws.
void* alignedAllocation(const char* function, std::size_t alignment, std::size_t n) {
    seen(function);
    return __libc_memalign(alignment, n == 0 ? 1 : n);
}

} // namespace

extern "C" {

// Affects the calling thread only and returns its previous state. Default visibility keeps the
// symbol exported even in a build that hides symbols; the wrappers need it as well, or the
// preloaded library would not replace anything.
__attribute__((visibility("default"))) int kyxrt_arm(int on) {
    const int was = armed;
    armed = on != 0 ? 1 : 0;
    return was;
}

// Copies at most max records, reports the full number of calls through count, which may be null,
// and then empties the record. Records beyond max are dropped by the reset. The watch in
// RealTime.cpp therefore calls it twice: before arming, to throw away old records, and after
// disarming, to fetch the new ones.
__attribute__((visibility("default"))) int kyxrt_take(KyxRtEvent* out, int max,
                                                      unsigned long long* count) {
    const int n = kept.load() < max ? kept.load() : max;
    for (int i = 0; i < n; ++i) {
        out[i] = events[i];
    }
    if (count != nullptr) {
        *count = total.load();
    }
    kept.store(0);
    total.store(0);
    return n;
}

// As in the other wrappers, seen comes before the real call, so that an errno set by the real
// function reaches the caller untouched by the recording.
__attribute__((visibility("default"))) void* malloc(std::size_t n) {
    seen("malloc");
    return __libc_malloc(n);
}

// Both factors are handed on as they are, which leaves the check for an overflowing product to
// glibc.
__attribute__((visibility("default"))) void* calloc(std::size_t n, std::size_t size) {
    seen("calloc");
    return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, std::size_t n) {
    seen("realloc");
    return __libc_realloc(p, n);
}

// Freeing null does nothing, so it is not recorded. Blocks from all the allocation wrappers here
// come from the same glibc heap and can be released through this one function.
__attribute__((visibility("default"))) void free(void* p) {
    if (p != nullptr) {
        seen("free");
    }
    __libc_free(p);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t n) {
    seen("memalign");
    return __libc_memalign(alignment, n);
}

// Recorded under its own name, although it shares memalign's implementation.
__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t n) {
    seen("aligned_alloc");
    return __libc_memalign(alignment, n);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment,
                                                          std::size_t n) {
    seen("posix_memalign");
    void* p = __libc_memalign(alignment, n);
    // posix_memalign reports failure through its return value, and *out is left as it was.
    if (p == nullptr) {
        return 12; // ENOMEM
    }
    *out = p;
    return 0;
}

// Recorded before the lock is tried, so a free mutex counts just like a contended one. Unlocking
// has no wrapper here: a lock and its unlock make one record.
__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* m) {
    seen("pthread_mutex_lock");
    return KYX_REAL(pthread_mutex_lock)(m);
}

// Counts as a lock although it does not wait for the mutex.
__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* m) {
    seen("pthread_mutex_trylock");
    return KYX_REAL(pthread_mutex_trylock)(m);
}

__attribute__((visibility("default"))) int pthread_mutex_timedlock(pthread_mutex_t* m,
                                                                   const timespec* t) {
    seen("pthread_mutex_timedlock");
    return KYX_REAL(pthread_mutex_timedlock)(m, t);
}

__attribute__((visibility("default"))) int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    seen("pthread_rwlock_rdlock");
    return KYX_REAL(pthread_rwlock_rdlock)(l);
}

__attribute__((visibility("default"))) int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    seen("pthread_rwlock_wrlock");
    return KYX_REAL(pthread_rwlock_wrlock)(l);
}

__attribute__((visibility("default"))) int pthread_spin_lock(pthread_spinlock_t* l) {
    seen("pthread_spin_lock");
    return KYX_REAL(pthread_spin_lock)(l);
}

// The thread really sleeps: a watched call is reported but neither blocked nor shortened.
__attribute__((visibility("default"))) unsigned sleep(unsigned seconds) {
    seen("sleep");
    return KYX_REAL(sleep)(seconds);
}

__attribute__((visibility("default"))) int usleep(useconds_t micros) {
    seen("usleep");
    return KYX_REAL(usleep)(micros);
}

__attribute__((visibility("default"))) int nanosleep(const timespec* t, timespec* left) {
    seen("nanosleep");
    return KYX_REAL(nanosleep)(t, left);
}

__attribute__((visibility("default"))) int clock_nanosleep(clockid_t clock, int flags,
                                                           const timespec* t, timespec* left) {
    seen("clock_nanosleep");
    return KYX_REAL(clock_nanosleep)(clock, flags, t, left);
}

// The mode is a variadic argument, so it is read as int and then converted. It is passed on
// whatever the flags are; the real open uses it only when the flags can create a file.
__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    seen("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    return KYX_REAL(open)(path, flags, mode);
}

// A separate symbol from open: code built for large files calls this name, so wrapping open alone
// would miss it. fopen64 is wrapped for the same reason.
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    seen("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    return KYX_REAL(open64)(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) {
    seen("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    return KYX_REAL(openat)(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int creat(const char* path, mode_t mode) {
    seen("creat");
    return KYX_REAL(creat)(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    seen("fopen");
    return KYX_REAL(fopen)(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    seen("fopen64");
    return KYX_REAL(fopen64)(path, mode);
}

// Applies to any descriptor, so reading from a pipe or a socket is recorded as well as reading
// from a file.
__attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t n) {
    seen("read");
    return KYX_REAL(read)(fd, buffer, n);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t n) {
    seen("write");
    return KYX_REAL(write)(fd, buffer, n);
}

__attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t n, off_t at) {
    seen("pread");
    return KYX_REAL(pread)(fd, buffer, n, at);
}

__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buffer, size_t n,
                                                      off_t at) {
    seen("pwrite");
    return KYX_REAL(pwrite)(fd, buffer, n, at);
}

// Recorded even when the stream's buffer already holds the data and nothing has to be read from
// the file.
__attribute__((visibility("default"))) size_t fread(void* buffer, size_t size, size_t n,
                                                    FILE* file) {
    seen("fread");
    return KYX_REAL(fread)(buffer, size, n, file);
}

__attribute__((visibility("default"))) size_t fwrite(const void* buffer, size_t size, size_t n,
                                                     FILE* file) {
    seen("fwrite");
    return KYX_REAL(fwrite)(buffer, size, n, file);
}

} // extern "C"

// The C++ allocation operators: libstdc++'s own call malloc, but a module may bring others.
__attribute__((visibility("default"))) void* operator new(std::size_t n) {
    // The block is taken from glibc directly rather than through the malloc wrapper, so one new
    // expression makes one record, under the operator's name.
    seen("operator new");
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void* operator new[](std::size_t n) {
    seen("operator new[]");
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
// This form reports failure by returning null, so it does not throw as the plain one does.
__attribute__((visibility("default"))) void* operator new(std::size_t n,
                                                          const std::nothrow_t&) noexcept {
    seen("operator new");
    return __libc_malloc(n == 0 ? 1 : n);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t n,
                                                            const std::nothrow_t&) noexcept {
    seen("operator new[]");
    return __libc_malloc(n == 0 ? 1 : n);
}
// The recording is done in alignedAllocation; a call to seen here would count the allocation
// twice.
__attribute__((visibility("default"))) void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = alignedAllocation("operator new", static_cast<std::size_t>(a), n)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = alignedAllocation("operator new[]", static_cast<std::size_t>(a), n)) {
        return p;
    }
    throw std::bad_alloc();
}
// Takes blocks from the plain and the aligned operators alike, since __libc_free accepts what
// __libc_memalign returned. Deleting null is not recorded.
__attribute__((visibility("default"))) void operator delete(void* p) noexcept {
    if (p != nullptr) {
        seen("operator delete");
    }
    __libc_free(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept {
    if (p != nullptr) {
        seen("operator delete[]");
    }
    __libc_free(p);
}
// The sized and aligned forms below hand on to the plain ones and do not call seen themselves, so
// each delete is recorded once. The size and alignment are not needed to free a glibc block.
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t) noexcept {
    operator delete[](p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t) noexcept {
    operator delete(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t) noexcept {
    operator delete[](p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t,
                                                            std::align_val_t) noexcept {
    operator delete(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::size_t,
                                                              std::align_val_t) noexcept {
    operator delete[](p);
}
