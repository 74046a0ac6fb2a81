// Hot loops built for several instruction sets, the best picked when the program loads. Each
// marked function computes lane by lane in a fixed order (no sums regrouped across lanes) and
// contraction into fused multiply-adds is off, so every build gives the same bits.
#pragma once

// Not under ThreadSanitizer: the clones' resolvers run while the program is being loaded, before
// the sanitizer's runtime is ready, and crash it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define SOUND_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SOUND_VECTOR_CLONES
#endif
