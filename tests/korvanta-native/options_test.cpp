/*
 * Checks the command-line layer: strict number parsers, trim_space, the comma-separated
 * NumberListIter, parse_run_options turning arguments and an environment value into RunOptions,
 * and apply_run_options folding them into a RunnerConfig. Options are found by exact name anywhere
 * in the list, and each value is the next argument as it stands, so a flag can also serve as
 * another option's value. Invalid values fall back to the defaults these tests spell out instead
 * of causing an error.
 */
#include <korvanta/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <korvanta/config.h>

namespace korvanta {
namespace {

using Argv = std::vector<std::string>;

// Prepends a program name as argv[0], so each case lists only its options. env stands for the
// statistics environment value and is unset by default.
RunOptions parse(Argv argv, std::optional<std::string_view> env = std::nullopt) {
    argv.insert(argv.begin(), "quorvanel");
    return parse_run_options(argv, env);
}

TEST(ParseNumbers, U32) {
    // Only an optional '+' and decimal digits are accepted. Leading zeros are fine, but a minus
    // sign, white space, an exponent, a point, a hex prefix or a value above 4294967295 gives
    // nothing.
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"+7", 7u},         {"007", 7u},          {"4294967295", 4294967295u},
        {"4294967296", {}}, {"-0", {}},         {"-5", {}},           {"", {}},
        {"+", {}},          {" 7", {}},         {"7 ", {}},           {"1e3", {}},
        {"3.0", {}},        {"++7", {}},        {"0x10", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_u32(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseNumbers, F64Syntax) {
    const double inf = std::numeric_limits<double>::infinity();
    // Accepts a decimal with optional sign, a point on either side of the digits and an exponent,
    // plus inf and infinity in any case. Overflow gives inf and underflow gives 0. White space,
    // hex, separators, a bare point or an exponent without digits are refused.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1", 1.0},       {"+1", 1.0},         {"-2.5", -2.5},      {"1.", 1.0},
        {".5", 0.5},      {"1e3", 1000.0},     {"1E-2", 0.01},      {"2.5e+1", 25.0},
        {"inf", inf},     {"-Infinity", -inf}, {"INF", inf},        {"1e400", inf},
        {"1e-400", 0.0},  {".", {}},           {"", {}},            {"e5", {}},
        {"1e", {}},       {"1e+", {}},         {" 1", {}},          {"1 ", {}},
        {"0x10", {}},     {"1_000", {}},       {"infinit", {}},     {"--1", {}},
        {"1.2.3", {}},    {"nan(1)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_f64(c.text), c.value) << '"' << c.text << '"';
    }
    // NaN is read in any case and with either sign, but not with a payload as in nan(1). It is
    // checked with isnan because NaN never compares equal.
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        auto v = parse_f64(nan);
        ASSERT_TRUE(v) << nan;
        EXPECT_TRUE(std::isnan(*v)) << nan;
    }
}

TEST(ParseNumbers, F32IsRoundedOnceFromTheDecimal) {
    // 1.00000005960464477539062501 lies just above the midpoint between 1 and the next f32: read
    // through f64 first it would round to the midpoint and then, by ties-to-even, down to 1.
    EXPECT_EQ(parse_f32("1.00000005960464477539062501"), 1.0000001192092896f);
    EXPECT_EQ(parse_f32("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_f32("0.1"), 0.1f);
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    // White space is trimmed from both ends, non-ASCII spaces included, while inner spaces stay.
    EXPECT_EQ(trim_space("  800 "), "800");
    EXPECT_EQ(trim_space("\t\n800\r"), "800");
    EXPECT_EQ(trim_space("\xE3\x80\x80" "800\xC2\xA0"), "800");  // U+3000 and U+00A0
    EXPECT_EQ(trim_space("8 0"), "8 0");
    EXPECT_EQ(trim_space("   "), "");
    EXPECT_EQ(trim_space("\xE2\x80\x8B" "8"), "\xE2\x80\x8B" "8");  // U+200B is not white space
}

TEST(NumberList, SkipsPiecesThatDoNotParse) {
    // Pieces between commas are trimmed and parsed. Empty or unparsable pieces are dropped without
    // ending the list, so "a,0,0,100,100" still yields four numbers.
    const struct {
        const char* text;
        std::vector<float> numbers;
    } cases[] = {
        {"0,0,,100,100", {0, 0, 100, 100}},
        {"a,0,0,100,100", {0, 0, 100, 100}},
        {" 1 , 2 ", {1, 2}},
        {"", {}},
        {",", {}},
        {"5", {5}},
    };
    for (const auto& c : cases) {
        NumberListIter it(c.text);
        std::vector<float> got;
        while (auto v = it.next()) {
            got.push_back(*v);
        }
        EXPECT_EQ(got, c.numbers) << c.text;
    }
}

TEST(RunOptions, ModeSelection) {
    // --bench defaults to 600 frames. The next argument gives the count when it parses as a u32,
    // otherwise --frames does; 1e3 is not a u32 and there is no --frames, so the count is 600.
    // --frames alone keeps windowed mode, --capture without a value is ignored, and names match
    // exactly, so --Bench and --bench=5 are not flags.
    const struct {
        Argv argv;
        RunMode::Kind kind;
        std::uint32_t frames;
        std::string path;
    } cases[] = {
        {{}, RunMode::Windowed, 0, ""},
        {{"--bench"}, RunMode::Bench, 600, ""},
        {{"--bench", "0"}, RunMode::Bench, 0, ""},
        {{"--bench", "12"}, RunMode::Bench, 12, ""},
        {{"--frames", "9", "--bench"}, RunMode::Bench, 9, ""},
        {{"--bench", "-5", "--frames", "7"}, RunMode::Bench, 7, ""},
        {{"--bench", "1e3"}, RunMode::Bench, 600, ""},
        {{"--bench", "--frames", "8"}, RunMode::Bench, 8, ""},
        {{"--frames", "8"}, RunMode::Windowed, 0, ""},
        // The value "--bench" is a file name, and also makes the flag present: capture wins.
        {{"--capture", "--bench"}, RunMode::Capture, 0, "--bench"},
        {{"--bench", "5", "--capture", "out.png"}, RunMode::Capture, 0, "out.png"},
        {{"--capture"}, RunMode::Windowed, 0, ""},
        {{"--Bench"}, RunMode::Windowed, 0, ""},
        {{"--bench=5"}, RunMode::Windowed, 0, ""},
    };
    for (const auto& c : cases) {
        const RunOptions o = parse(c.argv);
        EXPECT_EQ(o.mode.kind, c.kind) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.mode.frames, c.frames) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.mode.path, c.path) << ::testing::PrintToString(c.argv);
    }
}

TEST(RunOptions, CaptureTime) {
    // --at defaults to 2.0 and accepts any finite number, even a negative one. It is read only in
    // capture mode, so a bench run keeps 2.0.
    const struct {
        Argv argv;
        double at;
    } cases[] = {
        {{"--capture", "a.png"}, 2.0},
        {{"--capture", "a.png", "--at", "3.5"}, 3.5},
        {{"--capture", "a.png", "--at", "-1"}, -1.0},
        {{"--capture", "a.png", "--at", "soon"}, 2.0},
        // A time that is never reached would capture forever.
        {{"--capture", "a.png", "--at", "inf"}, 2.0},
        {{"--capture", "a.png", "--at", "nan"}, 2.0},
        {{"--bench", "--at", "7"}, 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.argv).at, c.at) << ::testing::PrintToString(c.argv);
    }
}

TEST(RunOptions, SizeScaleAndFps) {
    // --size takes one argument W x H, split at a lowercase x, with each side trimmed and read as
    // a number. An uppercase X, a missing side, a third part or a split across arguments keep 1440
    // x 900, and the first --size is the one read. --scale is not trimmed, and --fps must be
    // finite and positive.
    const struct {
        Argv argv;
        float width, height, scale;
        double fps;
    } cases[] = {
        {{}, 1440, 900, 2.0f, 60},
        {{"--size", "800x600"}, 800, 600, 2.0f, 60},
        {{"--size", "800 x 600"}, 800, 600, 2.0f, 60},
        {{"--size", "800X600"}, 1440, 900, 2.0f, 60},
        {{"--size", "800x"}, 1440, 900, 2.0f, 60},
        {{"--size", "800", "x", "600"}, 1440, 900, 2.0f, 60},
        {{"--size", "64x36x2"}, 1440, 900, 2.0f, 60},
        {{"--size", "--size", "800x600"}, 1440, 900, 2.0f, 60},
        {{"--size", "1e2x.5"}, 100, 0.5f, 2.0f, 60},
        {{"--scale", "1.5"}, 1440, 900, 1.5f, 60},
        {{"--scale", " 1.5"}, 1440, 900, 2.0f, 60},
        {{"--scale", "abc"}, 1440, 900, 2.0f, 60},
        {{"--scale"}, 1440, 900, 2.0f, 60},
        {{"--fps", "30"}, 1440, 900, 2.0f, 30},
        {{"--fps", "0.5"}, 1440, 900, 2.0f, 0.5},
        // Not a usable frame rate: the option counts as not given.
        {{"--fps", "0"}, 1440, 900, 2.0f, 60},
        {{"--fps", "-30"}, 1440, 900, 2.0f, 60},
        {{"--fps", "inf"}, 1440, 900, 2.0f, 60},
        {{"--fps", "NaN"}, 1440, 900, 2.0f, 60},
    };
    for (const auto& c : cases) {
        const RunOptions o = parse(c.argv);
        EXPECT_EQ(o.width, c.width) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.height, c.height) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.scale, c.scale) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.fps, c.fps) << ::testing::PrintToString(c.argv);
    }
}

TEST(RunOptions, PointerOptions) {
    using Move = std::optional<std::array<float, 4>>;
    using Point = std::optional<std::array<float, 2>>;
    // --move needs exactly four numbers and --pointer exactly two, counted after unparsable pieces
    // are dropped: "10,x" leaves one, so there is no pointer.
    const struct {
        Argv argv;
        Move move;
        Point pointer;
    } cases[] = {
        {{}, {}, {}},
        {{"--move", "0,0,,100,100"}, std::array<float, 4>{0, 0, 100, 100}, {}},
        {{"--move", "a,0,0,100,100"}, std::array<float, 4>{0, 0, 100, 100}, {}},
        {{"--move", "0,0,100"}, {}, {}},
        {{"--move", "1,2,3,4,5"}, {}, {}},
        {{"--pointer", "10, 20"}, {}, std::array<float, 2>{10, 20}},
        {{"--pointer", "10"}, {}, {}},
        {{"--pointer", "10,x"}, {}, {}},
    };
    for (const auto& c : cases) {
        const RunOptions o = parse(c.argv);
        EXPECT_EQ(o.pointer_move, c.move) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(o.pointer, c.pointer) << ::testing::PrintToString(c.argv);
    }
}

TEST(RunOptions, FlagsAreFoundEvenAsAnotherOptionsValue) {
    const RunOptions o = parse({"--json", "--fullscreen", "--orbit", "--reduced-motion"});
    // The value of --json is the next argument even when that argument is a flag, and the flag
    // still counts.
    EXPECT_EQ(o.json, "--fullscreen");
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.orbit);
    EXPECT_TRUE(o.reduced_motion);
    const RunOptions plain = parse({});
    EXPECT_FALSE(plain.fullscreen || plain.orbit || plain.reduced_motion || plain.stats);
    // Options that take a value stay empty when they are absent.
    EXPECT_FALSE(plain.json || plain.compare || plain.present || plain.latency);
}

TEST(RunOptions, ValuesAreTakenAsTheyStand) {
    const RunOptions o = parse({"--compare", "--ref.png", "--json", "out/b.json", "--tolerance",
                                "0.5", "--warmup", "+3", "--present", "Mailbox", "--latency", "0"});
    // A value starting with -- is kept as the value, warmup accepts a plus sign, and present keeps
    // its original spelling.
    EXPECT_EQ(o.compare, "--ref.png");
    EXPECT_EQ(o.json, "out/b.json");
    EXPECT_EQ(o.tolerance, 0.5);
    EXPECT_EQ(o.warmup, 3u);
    EXPECT_EQ(o.present, "Mailbox");
    EXPECT_EQ(o.latency, 0u);
    const RunOptions bad = parse({"--tolerance", "x", "--warmup", "-1", "--json"});
    // Unparsable values give the defaults 2.0 and 60. --json as the last argument has no value and
    // stays unset.
    EXPECT_EQ(bad.tolerance, 2.0);
    EXPECT_EQ(bad.warmup, 60u);
    EXPECT_FALSE(bad.json);
}

TEST(RunOptions, StatisticsFromTheFlagOrTheEnvironment) {
    // --stats always enables statistics. From the environment, an unset or empty value, exactly
    // "0", or the lone byte 0xFF leaves them off; any other value turns them on, even "00",
    // "false" or " 0".
    const struct {
        Argv argv;
        std::optional<std::string_view> env;
        bool stats;
    } cases[] = {
        {{}, std::nullopt, false},
        {{}, "1", true},
        {{}, "0", false},
        {{}, "", false},
        {{}, "00", true},
        {{}, "false", true},
        {{}, " 0", true},
        {{}, "\xFF", false},
        {{"--stats"}, "0", true},
        {{"--stats"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.argv, c.env).stats, c.stats)
            << ::testing::PrintToString(c.argv) << " env " << (c.env ? *c.env : "unset");
    }
}

TEST(RunOptions, PresentModeAndLatencyFoldIntoTheConfiguration) {
    // Present names match in any case: fifo and VSync give 0, immediate 1 and mailbox 2, while an
    // unknown name such as adaptive leaves the configured mode. A latency of 0 becomes 1, and an
    // unparsable one keeps the configured 3.
    const struct {
        Argv argv;
        std::uint8_t present_mode;
        std::uint32_t frame_latency;
    } cases[] = {
        {{}, 2, 3},
        {{"--present", "fifo"}, 0, 3},
        {{"--present", "VSync"}, 0, 3},
        {{"--present", "IMMEDIATE"}, 1, 3},
        {{"--present", "Mailbox"}, 2, 3},
        {{"--present", "adaptive"}, 2, 3},
        {{"--latency", "0"}, 2, 1},
        {{"--latency", "5"}, 2, 5},
        {{"--latency", "many"}, 2, 3},
    };
    for (const auto& c : cases) {
        RunnerConfig config;
        config.present_mode = 2;  // a compiled mode that "fifo" must change
        config.frame_latency = 3;
        apply_run_options(parse(c.argv), config);
        EXPECT_EQ(config.present_mode, c.present_mode) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(config.frame_latency, c.frame_latency) << ::testing::PrintToString(c.argv);
    }
}

TEST(ProgramArgs, AreTheProcessArguments) {
    const auto& args = program_args();
    ASSERT_FALSE(args.empty());
    // args[0] is this test binary's path, and a second call returns the same object.
    EXPECT_NE(args[0].find("korvanta_base_tests"), std::string::npos) << args[0];
    EXPECT_EQ(&program_args(), &args);
}

}  // namespace
}  // namespace korvanta
