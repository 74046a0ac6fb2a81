// Counts the heap use of the calling thread, for tests of code that must never allocate. Works
// only in a test binary that links the counting allocator (library `counting_allocator`), which
// replaces the global operators new and delete: keep such tests in binaries of their own.
#pragma once

namespace korvanta::testing {

// Counts what the calling thread allocates and frees while it lives.
class HeapWatch {
public:
    HeapWatch();
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    int allocations() const;
    int frees() const;
};

}  // namespace korvanta::testing
