// Hot loops built for several instruction sets, the best picked when the program loads. The
// clones for processors with fused multiply-add contract a multiply and an add into one step,
// rounded once, so their bits differ from the baseline build's in the last place; each computes
// lane by lane in a fixed order (no sums regrouped across lanes), so a given processor gives the
// same bits for any split of the frames into calls.
#pragma once

// Not under ThreadSanitizer: the clones' resolvers run while the program is being loaded, before
// the sanitizer's runtime is ready, and crash it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
// Loops that run several frames per vector.
#define SOUND_VECTOR_CLONES \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
// Loops that run frame by frame: they gain from fused multiply-adds and three-operand
// instructions, not from wider vectors.
#define SOUND_FRAME_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SOUND_VECTOR_CLONES
#define SOUND_FRAME_CLONES
#endif
