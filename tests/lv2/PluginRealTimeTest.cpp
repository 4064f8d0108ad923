// run() allocates nothing and locks nothing: every allocation and every mutex lock of this test
// process is counted while the plug-in runs, over thousands of blocks with random control
// changes between them, in place and not, shorter and longer than the announced block length.
#include "Lv2Host.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <new>
#include <pthread.h>
#include <random>

// The hooks forward to the C library's own entry points, which glibc provides; sanitizers bring
// allocators of their own, so the hooks are built only without them.
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LV2TEST_COUNT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LV2TEST_COUNT 0
#endif
#endif
#if !defined(LV2TEST_COUNT)
#define LV2TEST_COUNT 1
#endif

namespace {

std::atomic<long> allocations{0};
std::atomic<long> locks{0};
thread_local bool counting = false;

[[maybe_unused]] void noteAllocation() {
    if (counting) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

struct CountingScope {
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};

} // namespace

#if LV2TEST_COUNT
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
void* operator new(std::size_t n) {
    noteAllocation();
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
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

// Mutex locks (std::mutex locks through these) are counted the same way; the executable
// exports them, so the plug-in and the module, loaded later, call these.
namespace {
using LockFunction = int (*)(pthread_mutex_t*);
LockFunction nextLock = nullptr;
LockFunction nextTryLock = nullptr;
void resolveLocks() {
    if (nextLock == nullptr) {
        void* lock = ::dlsym(RTLD_NEXT, "pthread_mutex_lock");
        void* tryLock = ::dlsym(RTLD_NEXT, "pthread_mutex_trylock");
        std::memcpy(&nextLock, &lock, sizeof lock);
        std::memcpy(&nextTryLock, &tryLock, sizeof tryLock);
    }
}
} // namespace
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    if (counting) {
        locks.fetch_add(1, std::memory_order_relaxed);
    }
    resolveLocks();
    return nextLock(m);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
    if (counting) {
        locks.fetch_add(1, std::memory_order_relaxed);
    }
    resolveLocks();
    return nextTryLock(m);
}
#endif

namespace lv2test {
namespace {

TEST(Lv2RealTime, RunAllocatesNothingAndLocksNothing) {
#if !LV2TEST_COUNT
    GTEST_SKIP() << "allocation and lock hooks are built only on glibc and without sanitizers";
#else
    // The hooks see what they should.
    {
        CountingScope scope;
        auto* probe = new int(1);
        delete probe;
        pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    ASSERT_EQ(allocations.load(), 1);
    ASSERT_EQ(locks.load(), 1);
    allocations = 0;
    locks = 0;

    const PluginLibrary library(bundlePath(), GRAVELMOR_LV2_BINARY);
    UridMap map;
    HostSettings settings;
    settings.maxBlockLength = 256;
    PluginInstance plugin(library, map, settings);
    ASSERT_TRUE(plugin.valid());
    for (int i = 0; i < Parameters; ++i) {
        plugin.control(i) = 0.5f;
    }
    plugin.activate();

    // Longer blocks than announced are cut by the plug-in; the host's buffers are this long.
    const std::size_t longest = 700;
    std::vector<float> in1(longest), in2(longest), out1(longest), out2(longest);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    float loudest = 0.0f;
    for (int n = 0; n < 4000; ++n) {
        if (n % 3 == 0) {
            plugin.control(static_cast<int>(rng() % Parameters)) = value(rng);
        }
        const bool inPlace = n % 4 == 1;
        const auto frames = static_cast<std::uint32_t>(1 + rng() % longest);
        for (std::uint32_t i = 0; i < frames; ++i) {
            in1[i] = static_cast<float>(0.5 * std::sin(0.05 * double(n * 700 + int(i))));
            in2[i] = -in1[i];
        }
        if (inPlace) {
            plugin.connectAudio(in1.data(), in2.data(), in1.data(), in2.data());
        } else {
            plugin.connectAudio(in1.data(), in2.data(), out1.data(), out2.data());
        }
        {
            CountingScope scope;
            plugin.run(frames);
        }
        loudest = std::max(loudest, std::fabs((inPlace ? in1 : out1)[frames - 1]));
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    EXPECT_GT(loudest, 0.01f); // the blocks were really processed
#endif
}

} // namespace
} // namespace lv2test
