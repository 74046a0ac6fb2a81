// Sixteen floats side by side: one AVX-512 register, two AVX2 ones. Loaded and stored through
// references only, so that the helpers inlined into each instruction set's clone share one
// calling convention.
#pragma once

#include <cstddef>
#include <cstring>

namespace sound {

using Lanes = float __attribute__((vector_size(64)));
inline constexpr std::size_t LANES = sizeof(Lanes) / sizeof(float);

inline void load(Lanes& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}

inline void store(float* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace sound
