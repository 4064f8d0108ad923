// The process path allocates nothing: every allocation of this test binary is counted while a
// process call runs, over thousands of blocks with parameter, program and chunk changes between
// them.
#include "EffectHarness.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <random>

// The hooks forward to the C library's own allocator entry points, which glibc provides.
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRAVELMOR_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GRAVELMOR_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(GRAVELMOR_COUNT_ALLOCATIONS)
#define GRAVELMOR_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<long> allocations{0};
thread_local bool counting = false;

[[maybe_unused]] void note() {
    if (counting) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

struct CountingScope {
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};

} // namespace

#if GRAVELMOR_COUNT_ALLOCATIONS
// Sanitizers bring their own allocators; the counting hooks are only built without them.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

extern "C" void* malloc(std::size_t n) {
    note();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    note();
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    __libc_free(p);
}

void* operator new(std::size_t n) {
    note();
    if (void* p = __libc_malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    note();
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}
void* operator new(std::size_t n, std::align_val_t a) {
    note();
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
#endif

namespace gravelmor {
namespace {

TEST(RealTime, TheProcessPathAllocatesNothing) {
#if !GRAVELMOR_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation hooks are built only on glibc and without sanitizers";
#else
    // The hooks see what they should: an allocation inside a counting scope counts.
    {
        CountingScope scope;
        auto* probe = new int(1);
        delete probe;
        void* raw = std::malloc(16);
        std::free(raw);
    }
    ASSERT_EQ(allocations.load(), 2);
    allocations = 0;

    const int blockSize = 512;
    auto fx = testing::activatedEffect(blockSize);
    ASSERT_TRUE(fx->prepared());
    const std::vector<std::uint8_t> bank = testing::bankChunk(*fx, false);
    fx->setProgram(5);
    const std::vector<std::uint8_t> program = testing::bankChunk(*fx, true);
    ASSERT_EQ(bank.size(), 8u * 96u);
    ASSERT_EQ(program.size(), 96u);

    testing::StereoBlock block(blockSize);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> normalised(0.0f, 1.0f);
    float loudest = 0.0f;
    for (int n = 0; n < 6000; ++n) {
        // Between blocks, on the host's side: values, programs and chunks change.
        switch (n % 6) {
        case 0:
            fx->setParameter(static_cast<int32_t>(rng() % 8), normalised(rng));
            break;
        case 1:
            fx->setProgram(static_cast<int32_t>(rng() % 8));
            break;
        case 2:
            fx->setChunk(const_cast<std::uint8_t*>(bank.data()), static_cast<int32_t>(bank.size()),
                         false);
            break;
        case 3:
            fx->setChunk(const_cast<std::uint8_t*>(program.data()),
                         static_cast<int32_t>(program.size()), true);
            break;
        case 4:
            fx->setParameterAndReport(static_cast<int32_t>(rng() % 8), normalised(rng));
            break;
        default:
            break;
        }
        const int frames = 1 + static_cast<int>(rng() % blockSize);
        {
            CountingScope scope;
            if (n % 2 == 0) {
                fx->processReplace(block.ins, block.outs, frames);
            } else {
                fx->processAccumulate(block.ins, block.outs, frames);
            }
        }
        loudest = std::max(loudest, std::fabs(block.outL[static_cast<std::size_t>(frames - 1)]));
        if (n % 2 == 1) {
            std::fill(block.outL.begin(), block.outL.end(), 0.0f);
            std::fill(block.outR.begin(), block.outR.end(), 0.0f);
        }
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(loudest, 0.01f); // the blocks were really processed
#endif
}

} // namespace
} // namespace gravelmor
