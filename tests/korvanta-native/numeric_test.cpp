/*
 * Checks the float-to-integer conversions. saturate_cast truncates toward zero and round_saturate
 * rounds halves away from zero. Both map NaN to 0 and clamp anything outside the target type to
 * its nearest limit.
 */
#include <korvanta/numeric.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace korvanta {
namespace {

TEST(SaturateCast, TruncatesTowardZeroAndSaturates) {
    constexpr double inf = INFINITY;
    EXPECT_EQ(saturate_cast<std::uint32_t>(NAN), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(inf), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-inf), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-1.0), 0u);
    // -0.9 truncates to 0 before the range check, so it is never clamped as a negative.
    EXPECT_EQ(saturate_cast<std::uint32_t>(-0.9), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(3.9), 3u);
    // 4294967295.9 truncates to the maximum exactly; 4294967296.0 is one past it and saturates.
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.9), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967296.0), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(1e30f), 4294967295u);

    EXPECT_EQ(saturate_cast<std::int32_t>(NAN), 0);
    EXPECT_EQ(saturate_cast<std::int32_t>(-3.9), -3);
    EXPECT_EQ(saturate_cast<std::int32_t>(2147483648.0), 2147483647);
    EXPECT_EQ(saturate_cast<std::int32_t>(-2147483649.0), -2147483647 - 1);
    EXPECT_EQ(saturate_cast<std::int32_t>(-2147483648.0), -2147483647 - 1);

    EXPECT_EQ(saturate_cast<std::uint64_t>(1.8446744073709552e19), UINT64_MAX);
    // The literal 2^53 + 1 has no exact double and already reads as 2^53, which fits.
    EXPECT_EQ(saturate_cast<std::uint64_t>(9007199254740993.0), 9007199254740992u);
    EXPECT_EQ(saturate_cast<std::int64_t>(-inf), INT64_MIN);
    EXPECT_EQ(saturate_cast<std::uint8_t>(255.5f), 255);
    EXPECT_EQ(saturate_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(saturate_cast<std::uint16_t>(-7.0f), 0);
}

TEST(RoundSaturate, HalvesGoAwayFromZero) {
    EXPECT_EQ(round_saturate<std::int32_t>(2.5), 3);
    EXPECT_EQ(round_saturate<std::int32_t>(-2.5), -3);
    EXPECT_EQ(round_saturate<std::int32_t>(2.4999f), 2);
    EXPECT_EQ(round_saturate<std::uint32_t>(0.5f), 1u);
    // -0.5 rounds away from zero to -1, which then saturates to 0.
    EXPECT_EQ(round_saturate<std::uint32_t>(-0.5f), 0u);
    EXPECT_EQ(round_saturate<std::uint32_t>(NAN), 0u);
    EXPECT_EQ(round_saturate<std::uint32_t>(1e10), 4294967295u);
}

}  // namespace
}  // namespace korvanta
