// A lock-free single-producer single-consumer ring between the main thread and the audio thread.
// Both ends share the ring through reference counting; whichever end goes last frees it, together
// with the elements still queued (so a queued synth is freed, never leaked). Rings are created and
// dropped on the main thread; `push` and `pop` never allocate, free, lock or wait.
//
// The counters only grow: the ring holds write - read elements and element i lives in slot
// i mod capacity. At 64 bits they never wrap in practice.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <korvanta/diag.h>

namespace korvanta::audio {

// Keeps the two counters on separate cache lines so that the producer and the consumer don't
// invalidate each other's line on every element.
inline constexpr std::size_t CACHE_LINE = 64;

template <class T>
class Ring {
public:
    // Both counters start at `first`; anything but 0 is for tests that exercise the modulo.
    Ring(std::uint64_t capacity, std::uint64_t first)
        : slots_(new Slot[capacity]), capacity_(capacity), write_(first), read_(first) {
        KORVANTA_CHECK(capacity > 0, "a ring needs room for one element");
    }

    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    ~Ring() {
        const std::uint64_t end = write_.load(std::memory_order_acquire);
        for (std::uint64_t i = read_.load(std::memory_order_relaxed); i != end; ++i) {
            std::destroy_at(element(i));
        }
    }

    std::uint64_t capacity() const { return capacity_; }

    // Producer only. Stores the element, or returns false and leaves `value` untouched when full.
    [[nodiscard]] bool push(T&& value) noexcept {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) >= capacity_) {
            return false;
        }
        std::construct_at(element(w), std::move(value));
        write_.store(w + 1, std::memory_order_release);
        return true;
    }

    [[nodiscard]] bool push(
        const T& value) noexcept requires std::is_nothrow_copy_constructible_v<T> {
        T copy(value);
        return push(std::move(copy));
    }

    // Producer only. Copies as many leading values as fit; returns how many.
    std::size_t push_slice(
        std::span<const T> values) noexcept requires std::is_trivially_copyable_v<T> {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        const std::uint64_t room = capacity_ - (w - read_.load(std::memory_order_acquire));
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, values.size()));
        for (std::size_t i = 0; i < n; ++i) {
            std::construct_at(element(w + i), values[i]);
        }
        write_.store(w + n, std::memory_order_release);
        return n;
    }

    // Consumer only. Takes the oldest element, or none when empty.
    std::optional<T> pop() noexcept {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        T* slot = element(r);
        std::optional<T> value(std::move(*slot));
        std::destroy_at(slot);
        read_.store(r + 1, std::memory_order_release);
        return value;
    }

    // Consumer only. Takes up to out.size() of the oldest elements into `out`; returns how many.
    std::size_t pop_slice(std::span<T> out) noexcept requires std::is_trivially_copyable_v<T> {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t queued = write_.load(std::memory_order_acquire) - r;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(queued, out.size()));
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = *element(r + i);
        }
        read_.store(r + n, std::memory_order_release);
        return n;
    }

private:
    struct Slot {
        alignas(T) std::byte bytes[sizeof(T)];
    };

    T* element(std::uint64_t count) noexcept {
        return std::launder(reinterpret_cast<T*>(slots_[count % capacity_].bytes));
    }

    std::unique_ptr<Slot[]> slots_;
    std::uint64_t capacity_;
    alignas(CACHE_LINE) std::atomic<std::uint64_t> write_;  // advanced by the producer only
    // The class's alignment pads its size to whole lines, so nothing after `read_` shares its line.
    alignas(CACHE_LINE) std::atomic<std::uint64_t> read_;  // advanced by the consumer only
};

// The producer's end: exactly one thread pushes through it.
template <class T>
class RingProducer {
public:
    explicit RingProducer(std::shared_ptr<Ring<T>> ring) : ring_(std::move(ring)) {}
    RingProducer(RingProducer&&) noexcept = default;
    RingProducer& operator=(RingProducer&&) noexcept = default;

    [[nodiscard]] bool push(T&& value) noexcept { return ring_->push(std::move(value)); }
    [[nodiscard]] bool push(const T& value) noexcept { return ring_->push(value); }
    std::size_t push_slice(std::span<const T> values) noexcept { return ring_->push_slice(values); }
    std::uint64_t capacity() const { return ring_->capacity(); }

private:
    std::shared_ptr<Ring<T>> ring_;
};

// The consumer's end: exactly one thread pops through it.
template <class T>
class RingConsumer {
public:
    explicit RingConsumer(std::shared_ptr<Ring<T>> ring) : ring_(std::move(ring)) {}
    RingConsumer(RingConsumer&&) noexcept = default;
    RingConsumer& operator=(RingConsumer&&) noexcept = default;

    std::optional<T> pop() noexcept { return ring_->pop(); }
    std::size_t pop_slice(std::span<T> out) noexcept { return ring_->pop_slice(out); }
    std::uint64_t capacity() const { return ring_->capacity(); }

private:
    std::shared_ptr<Ring<T>> ring_;
};

template <class T>
struct RingEnds {
    RingProducer<T> producer;
    RingConsumer<T> consumer;
};

// Main thread: allocates the ring's buffer once, empty, counters at `first`.
template <class T>
RingEnds<T> make_ring(std::uint64_t capacity, std::uint64_t first = 0) {
    auto ring = std::make_shared<Ring<T>>(capacity, first);
    return RingEnds<T>{RingProducer<T>(ring), RingConsumer<T>(ring)};
}

}  // namespace korvanta::audio
