/*
 * Checks format_f32, format_f64 and format. The first two write the shortest decimal text that
 * reads back to the same value, spelled out without an exponent. format is a brace-placeholder
 * formatter with fixed-decimal precision.
 */
#include <korvanta/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanta {
namespace {

TEST(Format, F32PrintsShortestAsF32) {
    const struct {
        float v;
        const char* text;
    } cases[] = {
        {1.1f, "1.1"},          {1.0f, "1"},           {0.0f, "0"},
        {-0.0f, "-0"},          {0.5f, "0.5"},         {-2.25f, "-2.25"},
        {1e-7f, "0.0000001"},   {16777216.0f, "16777216"},
        {3.4028235e38f, "340282350000000000000000000000000000000"},
        {0.1f, "0.1"},          {1.0f / 3.0f, "0.33333334"},
        {NAN, "NaN"},           {INFINITY, "inf"},     {-INFINITY, "-inf"},
    };
    // Shortest digits are judged at f32 precision, so 0.1f prints as 0.1 and 1/3 as 0.33333334.
    // Large and tiny values are written out in full rather than with an exponent, and NaN, inf and
    // -0 keep the spellings shown.
    for (const auto& c : cases) {
        EXPECT_EQ(format_f32(c.v), c.text);
    }
}

TEST(Format, F64PrintsShortest) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.1 + 0.2, "0.30000000000000004"},
        {1.1, "1.1"},
        {1e21, "1000000000000000000000"},
        {60.0, "60"},
        {1.0 / 60.0, "0.016666666666666666"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_f64(c.v), c.text);
    }
    // The smallest subnormal: its shortest digits are "5", 324 places after the point.
    EXPECT_EQ(format_f64(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(Format, FixedDecimals) {
    // Rounded from the exact binary value: 2.675 is stored as 2.67499999...
    EXPECT_EQ(format("{:.2}", 2.675), "2.67");
    EXPECT_EQ(format("{:.3}", 1.0), "1.000");
    // {:.N} rounds to N places: 2.6 gives 3, 0.96 carries to 1.0, and a negative value that rounds
    // to zero keeps its sign.
    EXPECT_EQ(format("{:.0}", 2.6f), "3");
    EXPECT_EQ(format("{:.1}", 0.96f), "1.0");
    EXPECT_EQ(format("{:.2} ms", 16.666666), "16.67 ms");
    EXPECT_EQ(format("{:.2}", -0.001), "-0.00");
}

TEST(Format, ArgumentsAndBraces) {
    EXPECT_EQ(format("{} of {} at {}x", 3u, std::string("frames"), 2.0f), "3 of frames at 2x");
    EXPECT_EQ(format("{}/{}", -5, std::uint64_t{18446744073709551615u}),
              "-5/18446744073709551615");
    // {{ and }} stand for literal braces. A placeholder with no argument left prints nothing, as
    // "one " shows, and true, a char and 2.0f print as true, c and 2.
    EXPECT_EQ(format("{{}} {}", true), "{} true");
    EXPECT_EQ(format("no arguments"), "no arguments");
    EXPECT_EQ(format("{} {}", "one"), "one ");
    EXPECT_EQ(format("{}", 'c'), "c");
}

}  // namespace
}  // namespace korvanta
