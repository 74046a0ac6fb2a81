#include <sound/noise_generator.h>

#include <gtest/gtest.h>

namespace sound {
namespace {

TEST(NoiseGenerator, FirstDrawsFromTheFixedSeed) {
    // Mulberry32 from 0x7465736B, worked out separately in 32-bit wrapping arithmetic.
    NoiseGenerator g;
    EXPECT_DOUBLE_EQ(g.next(), 0.1181795250158757);
    EXPECT_DOUBLE_EQ(g.next(), 0.7853129606228322);
    EXPECT_DOUBLE_EQ(g.next(), 0.3780806802678853);
    EXPECT_EQ(g.state(), NOISE_SEED + 3 * 0x6D2B79F5u);
}

}  // namespace
}  // namespace sound
