// The program's global allocator: a failed allocation prints the requested size and aborts,
// instead of throwing through code that never expects it. Linked into programs, not libraries,
// so that tests may install allocators of their own.
#include <korvanta/diag.h>

#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) [[unlikely]] {
        korvanta::allocation_failed(n);
    }
    return p;
}

void* allocate_aligned(std::size_t n, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (n + a - 1) / a * a;
    void* p = rounded < n ? nullptr : std::aligned_alloc(a, rounded == 0 ? a : rounded);
    if (p == nullptr) [[unlikely]] {
        korvanta::allocation_failed(n);
    }
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
