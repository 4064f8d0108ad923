#pragma once

// Counts the allocations of the whole process (every module it loads included) that happen on a
// thread while a CountingAllocations scope lives there. The counting replaces the C library's
// and the C++ runtime's allocation entry points, which works with glibc and without sanitizers
// (they bring allocators of their own); elsewhere nothing is counted and tests skip.
//
// The same scope also counts mutex locks (pthread_mutex_lock and trylock, which std::mutex goes
// through), for tests that prove a path takes no lock.
namespace testsupport {

bool allocationsAreCounted();

long allocationCount();
long lockCount();
// Both counts back to zero.
void resetCounts();

class CountingAllocations {
public:
    CountingAllocations();
    ~CountingAllocations();
    CountingAllocations(const CountingAllocations&) = delete;
    CountingAllocations& operator=(const CountingAllocations&) = delete;
};

} // namespace testsupport
