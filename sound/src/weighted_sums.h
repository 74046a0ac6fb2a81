// Runs of weighted sums, the inner loop of the direct convolutions (the reverb's head, the
// drive's half-band filters): out[n] = Σ weights[j] × inputs[n + j·step] over j = 0, 1, …,
// added in that order for each output, so that the bits do not depend on how the outputs are
// grouped into calls (processors with fused multiply-add round each term once, the others twice).
// Picks the widest vectors the processor has when the program loads; audio thread, no allocation.
#pragma once

#include <cstddef>

namespace sound {

void weighted_sums(const float* weights, std::size_t weight_count, const float* inputs,
                   std::ptrdiff_t step, std::size_t count, float* out);

}  // namespace sound
