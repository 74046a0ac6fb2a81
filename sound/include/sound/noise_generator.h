// The soundtrack's one random source (Mulberry32 from a fixed seed): the same noise, responses,
// crackle, hat timing and pad pans on every run and every machine. Owned by the track; built on
// the main thread, then drawn from on the audio thread only.
#pragma once

#include <cstdint>

namespace sound {

inline constexpr std::uint32_t NOISE_SEED = 0x7465736B;

class NoiseGenerator {
public:
    explicit NoiseGenerator(std::uint32_t state = NOISE_SEED) : state_(state) {}

    // The next number in 0…1 (1 excluded); all arithmetic wraps at 32 bits.
    double next() {
        state_ += 0x6D2B79F5u;
        std::uint32_t z = state_;
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        return static_cast<double>(z ^ (z >> 14)) / 4294967296.0;
    }

    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_;
};

}  // namespace sound
