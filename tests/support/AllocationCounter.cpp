/*
 * Stands in for the process's allocation functions and mutex locks, so that tests can count the
 * calls made on a thread. Each replacement that counts looks at a thread-local flag, adds to one
 * of two process-wide totals if it is set, and passes the call on. A CountingAllocations object
 * holds the flag up for its lifetime, while the free functions read and clear the totals. Where
 * counting is not possible the replacements are compiled out and both totals stay at zero.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_COUNTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// This test has an #if of its own because a preprocessor without __has_feature could not parse the
// call, even behind a defined() check.
#define TESTSUPPORT_COUNTS 0
#endif
#endif
#if !defined(TESTSUPPORT_COUNTS)
#define TESTSUPPORT_COUNTS 1
#endif

#if TESTSUPPORT_COUNTS
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace {

std::atomic<long> allocations{0};
std::atomic<long> locks{0};
// A constant initialiser means that reading the flag inside malloc needs no set-up code.
thread_local bool counting = false;

// Unused when the replacements are compiled out. Relaxed order is enough, as only the total
// matters.
[[maybe_unused]] void noteAllocation() {
    if (counting) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

namespace testsupport {

bool allocationsAreCounted() {
    return TESTSUPPORT_COUNTS != 0;
}

long allocationCount() {
    return allocations.load();
}

long lockCount() {
    return locks.load();
}

void resetCounts() {
    allocations = 0;
    locks = 0;
}

CountingAllocations::CountingAllocations() {
    counting = true;
}

// The flag is no depth count: the end of an inner scope also ends counting for an outer one on
// that thread.
CountingAllocations::~CountingAllocations() {
    counting = false;
}

} // namespace testsupport

#if TESTSUPPORT_COUNTS
// The executable defines these, so every library loaded into it calls them; they forward to
// glibc's own entry points.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(std::size_t n) {
    noteAllocation();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    noteAllocation();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    noteAllocation();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    __libc_free(p);
}

// Goes to glibc directly, since calling malloc would count the allocation twice. A request for
// zero bytes asks for one, because new must not return null.
void* operator new(std::size_t n) {
    noteAllocation();
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
// Counted once, by the single-object form it calls.
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}
void* operator new(std::size_t n, std::align_val_t a) {
    noteAllocation();
    if (void* p = __libc_memalign(static_cast<std::size_t>(a), n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    __libc_free(p);
}
// Memory from __libc_memalign is released like any other, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    __libc_free(p);
}

namespace {
using LockFunction = int (*)(pthread_mutex_t*);
LockFunction nextLock = nullptr;
LockFunction nextTryLock = nullptr;

// RTLD_NEXT finds the definitions behind the ones below, which would otherwise call themselves.
// The addresses are copied as bytes from object to function pointers.
void resolveLocks() {
    if (nextLock == nullptr) {
        void* lock = ::dlsym(RTLD_NEXT, "pthread_mutex_lock");
        void* tryLock = ::dlsym(RTLD_NEXT, "pthread_mutex_trylock");
        std::memcpy(&nextLock, &lock, sizeof lock);
        std::memcpy(&nextTryLock, &tryLock, sizeof tryLock);
    }
}

void noteLock() {
    if (counting) {
        locks.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    noteLock();
    resolveLocks();
    return nextLock(m);
}
// Counted before the attempt, so a trylock that fails counts as well.
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    noteLock();
    resolveLocks();
    return nextTryLock(m);
}
#endif
