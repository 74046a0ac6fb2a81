// The global allocator of the no-allocation tests: plain malloc and free, counted per thread
// while a HeapWatch lives on that thread.
#include "heap_watch.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_watching = false;
thread_local int t_allocations = 0;
thread_local int t_frees = 0;

void* try_allocate(std::size_t n, std::size_t align) noexcept {
    if (t_watching) {
        ++t_allocations;
    }
    const std::size_t size = ((n == 0 ? 1 : n) + align - 1) / align * align;
    return align <= alignof(std::max_align_t) ? std::malloc(size)
                                              : std::aligned_alloc(align, size);
}

void* allocate(std::size_t n, std::size_t align) {
    void* p = try_allocate(n, align);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void release(void* p) noexcept {
    if (t_watching && p != nullptr) {
        ++t_frees;
    }
    std::free(p);
}

constexpr std::size_t DEFAULT_ALIGN = alignof(std::max_align_t);

}  // namespace

namespace korvanta::testing {

HeapWatch::HeapWatch() {
    t_allocations = 0;
    t_frees = 0;
    t_watching = true;
}
HeapWatch::~HeapWatch() { t_watching = false; }
int HeapWatch::allocations() const { return t_allocations; }
int HeapWatch::frees() const { return t_frees; }

}  // namespace korvanta::testing

void* operator new(std::size_t n) { return allocate(n, DEFAULT_ALIGN); }
void* operator new[](std::size_t n) { return allocate(n, DEFAULT_ALIGN); }
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return try_allocate(n, DEFAULT_ALIGN);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return try_allocate(n, DEFAULT_ALIGN);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
