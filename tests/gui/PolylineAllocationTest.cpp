#include "TestWindow.h"
#include "gui/DrawContext.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <vector>

// The replacements pair malloc with free throughout, which the warning cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts heap allocations made while a test asks for it.
namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<bool> nothrowFails{false};
} // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) {
        ++allocations;
    }
    if (nothrowFails) {
        return nullptr;
    }
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace gravelmor::gui {
namespace {

// Up to 30 points are translated on the stack; more go through a buffer of their own.
TEST(DrawContextLines, PolylineUsesTheHeapOnlyBeyondThirtyPoints) {
    test::PaintTarget target(64, 64);
    DrawContext context(nullptr, target.device(), target.window());
    std::vector<Point> points;
    for (int i = 0; i < 31; ++i) {
        points.push_back({i * 2, (i % 2) * 10});
    }
    context.polyLine(points.data(), 30); // warm up anything the backend caches
    struct Case {
        int count;
        bool heap;
    };
    for (const Case c : {Case{1, false}, Case{30, false}, Case{31, true}}) {
        allocations = 0;
        counting = true;
        context.polyLine(points.data(), c.count);
        counting = false;
        EXPECT_EQ(allocations > 0, c.heap) << c.count << " points";
    }
}

// Without memory for the translated points the polyline is skipped; the context goes on working.
TEST(DrawContextLines, PolylineThatCannotGetItsBufferDrawsNothing) {
    std::vector<Point> points;
    for (int i = 0; i < 31; ++i) {
        points.push_back({i * 2, 5 + (i % 2) * 10});
    }
    test::PaintTarget target(64, 64);
    DrawContext context(nullptr, target.device(), target.window());
    nothrowFails = true;
    context.polyLine(points.data(), 31);
    nothrowFails = false;
    EXPECT_EQ(target.paintedCount(), 0);
    nothrowFails = true;
    context.polyLine(points.data(), 30); // the stack buffer needs no memory
    nothrowFails = false;
    EXPECT_GT(target.paintedCount(), 0);
}

} // namespace
} // namespace gravelmor::gui
