/*
 * Checks that one float sample converts to each output format (float, 32-bit and 16-bit signed,
 * 16-bit offset unsigned), saturating past ±1 and turning NaN into silence. It also checks that a
 * stream error prints a single prefixed line to stderr and raises the failure flag.
 */
#include <korvanta/audio/output.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace korvanta::audio {
namespace {

// One input sample and the value each converter must give for it.
struct ConversionCase {
    float v;
    float f32;
    std::int32_t i32;
    std::int16_t i16;
    std::uint16_t u16;
};

// Lets gtest print a failing case by its input alone.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << "v = " << c.v;
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, SaturatesAndTurnsNaNIntoSilence) {
    const ConversionCase c = GetParam();
    EXPECT_EQ(to_f32(c.v), c.f32);
    EXPECT_EQ(to_i32(c.v), c.i32);
    EXPECT_EQ(to_i16(c.v), c.i16);
    EXPECT_EQ(to_u16(c.v), c.u16);
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr std::int32_t I32_MAX = 2147483647;
// Written as a difference because the literal 2147483648 does not fit a 32-bit int.
constexpr std::int32_t I32_MIN = -2147483647 - 1;

// Worked row for 0.5: 0.5 × 2^31 = 1073741824, 0.5 × 32768 = 16384, and 0x8000 + 16384 = 0xC000,
// so the unsigned value is the signed one offset by 0x8000. For 1e-9: 1e-9 × 2^31 ≈ 2.15, which
// truncates to 2.
INSTANTIATE_TEST_SUITE_P(
    Values, Conversion,
    ::testing::Values(ConversionCase{0.0f, 0.0f, 0, 0, 0x8000},
                      ConversionCase{1.0f, 1.0f, I32_MAX, 32767, 0xFFFF},
                      ConversionCase{-1.0f, -1.0f, I32_MIN, -32768, 0x0000},
                      ConversionCase{0.5f, 0.5f, 1073741824, 16384, 0xC000},
                      ConversionCase{-0.5f, -0.5f, -1073741824, -16384, 0x4000},
                      ConversionCase{1.5f, 1.5f, I32_MAX, 32767, 0xFFFF},
                      ConversionCase{-1.5f, -1.5f, I32_MIN, -32768, 0x0000},
                      // Truncation toward zero: -0.99999 * 32768 = -32767.67.
                      ConversionCase{-0.99999f, -0.99999f, -2147462144, -32767, 0x0001},
                      ConversionCase{1e-9f, 1e-9f, 2, 0, 0x8000},
                      ConversionCase{INF, INF, I32_MAX, 32767, 0xFFFF},
                      ConversionCase{NaN, 0.0f, 0, 0, 0x8000}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(StreamError, ReportsOnceAndRaisesTheFailedFlag) {
    FailedFlag failed{0};
    ::testing::internal::CaptureStderr();
    on_stream_error(failed, "device unplugged");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[korvanta-native] audio output: device unplugged\n");
    // exchange checks that the flag was set to 1 and clears it in the same step.
    EXPECT_EQ(failed.exchange(0), 1);
}

}  // namespace
}  // namespace korvanta::audio
