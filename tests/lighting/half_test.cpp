#include <half.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace quorvanel {
namespace {

struct HalfCase {
    float value;
    std::uint16_t bits;
};

// Bit patterns from the binary16 format: 1 = 0x3c00, spacing 2^-10 above 1, subnormals in units
// of 2^-24, largest finite 65,504.
TEST(HalfFromFloat, RoundsToNearestEven) {
    const HalfCase cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {0.1f, 0x2e66},
        {1.0f / 3.0f, 0x3555},
        {1.0f + 0x1p-11f, 0x3c00},      // tie: stays even
        {1.0f + 3 * 0x1p-11f, 0x3c02},  // tie: up to even
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3c01},
        {65504.0f, 0x7bff},
        {65519.99f, 0x7bff},
        {65520.0f, 0x7c00},             // tie with 65,536: rounds to infinity
        {0x1p-14f, 0x0400},             // smallest normal
        {0x1p-14f - 0x1p-25f, 0x0400},  // 1023.5 units ties up to even 1024
        {0x1p-24f, 0x0001},             // smallest subnormal
        {0x1p-25f, 0x0000},             // tie with 0: even
        {1.5f * 0x1p-25f, 0x0001},
        {3.0f * 0x1p-25f, 0x0002},  // 1.5 units: tie, up to even
        {0x1p-30f, 0x0000},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
    };
    for (const HalfCase& c : cases) {
        EXPECT_EQ(half_from_float(c.value), c.bits) << c.value;
    }
    const std::uint16_t nan = half_from_float(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7c00, 0x7c00);
    EXPECT_NE(nan & 0x03ff, 0);
}

TEST(HalfToFloat, EveryHalfRoundTrips) {
    for (std::uint32_t bits = 0; bits <= 0xffff; ++bits) {
        const auto h = static_cast<std::uint16_t>(bits);
        const float f = half_to_float(h);
        if ((h & 0x7c00) == 0x7c00 && (h & 0x03ff) != 0) {
            EXPECT_TRUE(std::isnan(f)) << bits;
        } else {
            ASSERT_EQ(half_from_float(f), h) << bits;
        }
    }
    EXPECT_EQ(half_to_float(0x0001), 0x1p-24f);
    EXPECT_EQ(half_to_float(0x7bff), 65504.0f);
    EXPECT_EQ(half_to_float(0x3555), 0.333251953125f);
}

}  // namespace
}  // namespace quorvanel
