#include <sound/crackle.h>

#include <cmath>

#include <korvanta/numeric.h>

namespace sound {

Crackle::Crackle(NoiseGenerator& generator, double sample_rate)
    : filter_(FilterKind::BandPass, 0.6, 2500, sample_rate) {
    samples_.resize(korvanta::round_saturate<std::size_t>(4 * sample_rate));
    for (float& s : samples_) {
        // The first draw picks a click (one sample in 2500) or hiss, the second its value.
        const double size = generator.next() < 0.0004 ? 0.8 : 0.004;
        s = static_cast<float>((2 * generator.next() - 1) * size);
    }
}

}  // namespace sound
