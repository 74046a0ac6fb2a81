// Rendering never touches the heap: a whole song cycle, with messages, under a global allocator
// that counts every allocation and release while armed. Its own binary, so that the replaced
// operators see nothing but this test.
#include <sound/track.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_releases{0};

void* allocate(std::size_t n, std::size_t align) {
    if (g_armed.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    const std::size_t size = ((n == 0 ? 1 : n) + align - 1) / align * align;
    void* p =
        align <= alignof(std::max_align_t) ? std::malloc(size) : std::aligned_alloc(align, size);
    if (p == nullptr) {
        std::abort();
    }
    return p;
}

void release(void* p) {
    if (p != nullptr && g_armed.load(std::memory_order_relaxed)) {
        g_releases.fetch_add(1, std::memory_order_relaxed);
    }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    return allocate(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n) {
    return allocate(n, alignof(std::max_align_t));
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n, alignof(std::max_align_t));
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}

namespace sound {
namespace {

TEST(TrackRealTime, AFullCycleRendersWithoutTouchingTheHeap) {
    constexpr float RATE = 48000;
    auto synth = make_track(RATE);
    std::vector<float> left(1024);
    std::vector<float> right(1024);
    const auto frames = static_cast<std::size_t>(
        std::ceil((FIRST_STEP_SECONDS + SONG_STEPS * STEP_SECONDS) * RATE));

    g_armed = true;
    std::size_t message = 0;
    for (std::size_t done = 0; done < frames; done += 800, ++message) {
        const float level[] = {0, 0.5f, 1};
        const float tick[] = {1, -0.3f};
        const float thump[] = {2};
        synth->message(level);
        if (message % 50 == 0) {
            synth->message(tick);
            synth->message(thump);
        }
        synth->render(std::span(left).first(800), std::span(right).first(800));
    }
    g_armed = false;

    EXPECT_EQ(g_allocations.load(), 0u);
    EXPECT_EQ(g_releases.load(), 0u);
}

}  // namespace
}  // namespace sound
