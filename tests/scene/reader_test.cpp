/*
 * Tests Scene::parse and Scene::load on a small JSON scene. Each case replaces one line of a base
 * document and then checks either the exact error text or the fields read. Errors end with "at
 * line L column C", where C is the 1-based column of the last character read, so the columns here
 * can be counted by hand. Other cases cover how fixed-length arrays, records written as arrays,
 * optional and repeated fields, number rounding into floats, nesting depth and a leading
 * byte-order mark are handled. The death tests check that loading a bad scene or asking for a
 * missing part aborts with a message.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scene/data.h"

namespace scene {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A 4x4 identity matrix as 16 numbers; the floor, screen, volume and light models all need
// 16-element arrays.
constexpr const char* IDENTITY = "[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]";

// A small valid document, one record per line or so, so that each case can replace one line
// and its expected column can be counted by hand. It carries keys that no record declares
// (shutterY, name, the light's color, camera).
std::vector<std::string> base_lines() {
    // The line numbers used by the tests follow this list: 2 body, 4 the disc record, 7 project, 9
    // floor, 10 fog, 12 the Shell geometry record, 13 parts, 14 screen, 17 camera, 18 the closing
    // brace.
    std::string m = IDENTITY;
    return {
        "{",
        R"("body": {"position": [0, 0, 0]},)",
        R"("discs": [)",
        R"({"index": 3, "isLive": true, "order": 15, "parts": {}, "shell":)",
        R"({"attenuationColor": [0, 0, 0], "attenuationDistance": 1, "backAmount": 0, )"
        R"("backColor": [0, 0, 0], "color": [1, 1, 1], "edgeColor": [0, 0, 0], "edgeDepth": 0, )"
        R"("edgeStrength": 0, "emissive": [0, 0, 0], "liveEdge": 0, "rimStrength": 0, )"
        R"("roughness": 0.5, "scatter": 0, "specularIntensity": 1, "thickness": 0.1, )"
        R"("transmission": 1},)",
        R"("shutterBounds": [0.5, 0.25, 1, 0.75], "shutterY": 0, "project":)",
        R"({"slug": "a", "url": "https://x/", "video": "v", "name": "A"}})",
        "],",
        R"("floor": {"beam": [1, 2], "color": [1, 1, 1], "exposure": 1, "model": )" + m +
            R"(, "screen": [0, 0, 1, 1], "spot": [0, 0, 0]},)",
        R"("fog": {"alpha": 1, "clouds": [[0, 0, 0, 0, 0, 0, 0]], "color": [0, 0, 0], )"
        R"("fade": [0, 1], "scale": 1},)",
        R"("geometry": {"indexBytesOffset": 0, "parts": {"Shell":)",
        R"({"indexCount": 0, "indexOffset": 0, "vertexCount": 0, "vertexOffset": 0}}},)",
        R"("parts": {"Disc": {"parent": "spinner", "position": [0, 0, 0], )"
        R"("quaternion": [0, 0, 0, 1], "scale": [1, 1, 1]}},)",
        R"("screen": {"brightness": 1, "model": )" + m +
            R"(, "volume": {"blur": 0, "brightness": 0, "ground": 0, "model": )" + m +
            R"(, "spread": 0, "threshold": 0},)",
        R"("light": {"height": 1, "model": )" + m + R"(, "width": 1, "color": [1, 1, 1]}},)",
        R"("spinner": {"position": [0, 0, 0]},)",
        R"("camera": {"far": 20, "near": 0.1})",
        "}",
    };
}

// The base document with line `line` (counted from 1) replaced.
std::string document(int line = 0, const std::string& text = "") {
    std::vector<std::string> lines = base_lines();
    if (line > 0) {
        lines[static_cast<std::size_t>(line - 1)] = text;
    }
    std::string out;
    for (const std::string& l : lines) {
        // Each line ends with a newline so that error line numbers match the list index plus one.
        out += l + "\n";
    }
    return out;
}

korvanta::Result<Scene> parse(const std::string& text) {
    // The bytes of the string are viewed in place, so the text must outlive the call.
    return Scene::parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

struct Case {
    const char* name;
    int line;  // the line of the base document replaced, 0 for none
    std::string text;
    // An empty error marks a case that must parse, and then the check callback runs on the result.
    std::string error;                        // the whole expected error text, or empty
    std::function<void(const Scene&)> check;  // for a document that reads
};

TEST(SceneReader, ReadsOrReportsWithPosition) {
    // Example column counts: in the missing-field case the project object's closing brace is
    // column 35, so a missing field is reported where its record ends, not where it began. In the
    // duplicate-field case the second "order" key ends at column 49. In the number cases the
    // number itself ends at the column given.
    const Case cases[] = {
        {"missing field", 7, R"({"url": "https://x/", "video": "v"}})",
         "missing field `slug` at line 7 column 35"},
        {"duplicate field", 4,
         R"({"index": 3, "isLive": true, "order": 15, "order": 1, "parts": {}, "shell":)",
         "duplicate field `order` at line 4 column 49"},
        {"negative u32", 12,
         R"({"indexCount": -1, "indexOffset": 0, "vertexCount": 0, "vertexOffset": 0}}},)",
         "invalid value: integer `-1`, expected u32 at line 12 column 17"},
        {"u32 overflow", 12,
         R"({"indexCount": 4294967296, "indexOffset": 0, "vertexCount": 0, )"
         R"("vertexOffset": 0}}},)",
         "invalid value: integer `4294967296`, expected u32 at line 12 column 25"},
        {"fraction for u32", 12,
         R"({"indexCount": 2.5, "indexOffset": 0, "vertexCount": 0, "vertexOffset": 0}}},)",
         "invalid type: floating point `2.5`, expected u32 at line 12 column 18"},
        {"short fixed array", 9,
         R"("floor": {"beam": [1], "color": [1, 1, 1], "exposure": 1, "model": [], )"
         R"("screen": [], "spot": []},)",
         "invalid length 1, expected an array of length 2 at line 9 column 21"},
        {"long fixed array", 9, R"("floor": {"beam": [1, 2, 3], "color": [1, 1, 1]},)",
         "trailing characters at line 9 column 26"},
        {"cloud of six numbers", 10,
         R"("fog": {"alpha": 1, "clouds": [[0, 0, 0, 0, 0, 0]], "color": [0, 0, 0], )"
         R"("fade": [0, 1], "scale": 1},)",
         "invalid length 6, expected an array of length 7 at line 10 column 49"},
        {"placement in array form", 2, R"("body": [[1, 2, 3]],)", "",
         [](const Scene& s) {
             // A record may be written as an array of its fields in order; here Placement's only
             // field is the position.
             EXPECT_EQ(s.body.position, (std::array<double, 3>{1, 2, 3}));
         }},
        {"empty placement array", 2, R"("body": [],)",
         "invalid length 0, expected struct Placement with 1 element at line 2 column 10"},
        {"project in array form, optional fields too", 7, R"(["a", null, "v"]})", "",
         [](const Scene& s) {
             // In array form an optional field may be null; url is then absent, while video keeps
             // its value.
             EXPECT_EQ(s.discs[0].project.slug, "a");
             EXPECT_FALSE(s.discs[0].project.url.has_value());
             EXPECT_TRUE(s.discs[0].project.video.has_value());
         }},
        {"short project array", 7, R"(["a"]})",
         "invalid length 1, expected struct Project with 3 elements at line 7 column 5"},
        {"short record array", 12, "[1, 2, 3]}}},",
         "invalid length 3, expected struct GeometryPart with 4 elements at line 12 column 9"},
        {"record of another kind", 2, R"("body": "x",)",
         "invalid type: string \"x\", expected struct Placement at line 2 column 11"},
        {"trailing text", 18, "} x", "trailing characters at line 18 column 3"},
        {"trailing white space", 18, "} \t\r\n", "",
         [](const Scene& s) { EXPECT_EQ(s.discs.size(), 1u); }},
        // The first problem in reading order wins, even over a later syntax error.
        {"type error before a syntax error", 2, R"("body": 5, [)",
         "invalid type: integer `5`, expected struct Placement at line 2 column 9"},
        {"null url", 7, R"({"slug": "a", "url": null}})", "",
         [](const Scene& s) {
             // A null url and a missing video both read as absent.
             EXPECT_FALSE(s.discs[0].project.url.has_value());
             EXPECT_FALSE(s.discs[0].project.video.has_value());  // no clip
         }},
        {"absent url", 7, R"({"slug": "a", "video": "v"}})", "",
         [](const Scene& s) {
             EXPECT_FALSE(s.discs[0].project.url.has_value());
             EXPECT_EQ(s.discs[0].project.video, "v");
         }},
        {"url of another kind", 7, R"({"slug": "a", "url": 7}})",
         "invalid type: integer `7`, expected a string at line 7 column 22"},
        {"repeated map name", 13,
         R"("parts": {"Disc": {"parent": "body", "position": [0, 0, 0], )"
         R"("quaternion": [0, 0, 0, 1], "scale": [1, 1, 1]}, "Disc": {"parent": "spinner", )"
         R"("position": [0, 0, 0], "quaternion": [0, 0, 0, 1], "scale": [2, 2, 2]}},)",
         "",
         [](const Scene& s) {
             // Unlike a repeated field in a record, which is an error, a repeated key in the parts
             // map is accepted; the later entry replaces the earlier, leaving one Disc with the
             // spinner parent and scale 2.
             EXPECT_EQ(s.parts.size(), 1u);
             EXPECT_EQ(s.part("Disc").parent, "spinner");
             EXPECT_EQ(s.part("Disc").scale[0], 2.0);
         }},
    };
    // ASSERT inside the loop ends the whole test at the first failing case, and SCOPED_TRACE names
    // that case in the failure output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = parse(document(c.line, c.text));
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok()) << result.error();
            c.check(*result);
        } else {
            ASSERT_FALSE(result.ok());
            // The whole message is compared, including the trailing position.
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(SceneReader, SyntaxErrorsNameTheProblemAndPosition) {
    // The key "beam" ends at column 16, and the missing colon is reported at the bracket in column
    // 18.
    auto missing_colon = parse(document(9, R"("floor": {"beam" [1, 2]},)"));
    ASSERT_FALSE(missing_colon.ok());
    EXPECT_THAT(missing_colon.error(), HasSubstr("expected ':'"));
    EXPECT_THAT(missing_colon.error(), EndsWith(" at line 9 column 18"));

    std::string cut = document();
    // The camera line ends with its closing brace at column 34, and that is where the end of input
    // is reported.
    cut.resize(cut.size() - 3);  // drops "\n}\n" after the camera
    auto truncated = parse(cut);
    ASSERT_FALSE(truncated.ok());
    EXPECT_THAT(truncated.error(), HasSubstr("end of input"));
    EXPECT_THAT(truncated.error(), EndsWith(" at line 17 column 34"));

    auto empty = parse("");
    ASSERT_FALSE(empty.ok());
    // Empty input reports column 0, before any character.
    EXPECT_THAT(empty.error(), EndsWith(" at line 1 column 0"));

    // Nesting without bound inside a dropped key is refused, not followed.
    std::string deep = document(17, R"("camera": )" + std::string(100000, '[') + "}");
    // The 100000 open brackets sit under "camera", a key no record declares; the reader still
    // counts their depth while skipping them and stops with a recursion error.
    auto nested = parse(deep);
    ASSERT_FALSE(nested.ok());
    EXPECT_THAT(nested.error(), StartsWith("recursion limit exceeded at line 17"));
}

// The exposure line with `number` written as the exposure.
std::string with_exposure(const std::string& number) {
    return document(9, R"("floor": {"beam": [1, 2], "color": [1, 1, 1], "exposure": )" + number +
                           R"(, "model": )" + IDENTITY +
                           R"(, "screen": [0, 0, 1, 1], "spot": [0, 0, 0]},)");
}

// Copies the float's bytes so that the exact bit pattern, including the sign of zero, can be
// compared.
std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// 1 + 2^-24 lies halfway between the floats 1 (0x3f800000) and 1 + 2^-23 (0x3f800001); a text
// a hair above it is nearer the upper float, but its nearest double is the halfway point itself,
// which would round to even, down to 1.
TEST(SceneReader, F32FieldsRoundTheWrittenNumberOnce) {
    // 1e-50 and -1e-50 keep their sign as +0 and -0, and 3.4028234663852886e38 must land on the
    // largest finite float, not overflow.
    const struct {
        const char* number;
        std::uint32_t bits;
    } cases[] = {
        {"1.00000005960464477539062501", 0x3f800001},
        {"1.000000059604644775390625", 0x3f800000},  // the halfway point: to even
        {"1.00000005960464477539062499", 0x3f800000},
        {"-1.00000005960464477539062501", 0xbf800001},
        {"1.00000005960464477539062501e0", 0x3f800001},
        {"1e-50", 0x00000000},  // nearer zero than any float
        {"-1e-50", 0x80000000},
        {"1.4e-45", 0x00000001},  // the smallest subnormal
        {"3.4028234663852886e38", 0x7f7fffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto result = parse(with_exposure(c.number));
        ASSERT_TRUE(result.ok()) << result.error();
        // Exposure is a float field, so these bit patterns show the decimal text rounded straight
        // to float and not through a double.
        EXPECT_EQ(bits(result->floor.exposure), c.bits);
    }

    // Beyond the largest float: refused rather than read as infinity.
    const std::string big = with_exposure("1e39");
    auto result = parse(big);
    ASSERT_FALSE(result.ok());
    const std::string line = big.substr(big.find("\"floor\""));
    EXPECT_EQ(result.error(), "number out of range at line 9 column " +
                                  std::to_string(line.find("1e39") + 4));
}

// Only space, tab, line feed and carriage return are white space: a byte-order mark is not.
TEST(SceneReader, ALeadingByteOrderMarkIsRefused) {
    auto result = parse("\xEF\xBB\xBF" + document());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "expected value, found a byte-order mark at line 1 column 1");
    // After a leading space the mark is still refused, since it is not white space in any
    // position.
    auto later = parse(" \xEF\xBB\xBF" + document());
    EXPECT_FALSE(later.ok());
}

// Reads the unmodified document and checks one value from each kind of record, so a base line that
// stopped parsing would show up here before the single-line cases.
TEST(SceneReader, ReadsTheBaseDocument) {
    auto result = parse(document());
    ASSERT_TRUE(result.ok()) << result.error();
    const Scene& s = *result;
    ASSERT_EQ(s.discs.size(), 1u);
    const Disc& d = s.discs[0];
    EXPECT_EQ(d.index, 3u);
    EXPECT_EQ(d.order, 15u);
    EXPECT_TRUE(d.is_live);
    EXPECT_EQ(d.project.slug, "a");
    EXPECT_EQ(d.project.url, "https://x/");
    EXPECT_EQ(d.project.video, "v");
    EXPECT_EQ(d.shutter_bounds, (std::array<double, 4>{0.5, 0.25, 1, 0.75}));
    EXPECT_FLOAT_EQ(d.shell.roughness, 0.5f);
    // An integer in the text is accepted for a float field.
    EXPECT_EQ(s.floor.exposure, 1.0f);  // written as the integer 1
    EXPECT_EQ(s.floor.model[15], 1.0);
    ASSERT_EQ(s.fog.clouds.size(), 1u);
    EXPECT_EQ(s.geometry.parts.at("Shell").vertex_count, 0u);
    EXPECT_EQ(s.part("Disc").parent, "spinner");
    EXPECT_EQ(s.screen.light.width, 1.0);
}

TEST(SceneReaderDeathTest, LoadingABrokenBakedSceneIsFatal) {
    std::string text = document(2, R"("body": [],)");
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
    // Scene::load prefixes the parse error with its own text and aborts instead of returning an
    // error.
    EXPECT_DEATH(Scene::load(bytes),
                 "the baked scene doesn't parse: invalid length 0, expected struct Placement "
                 "with 1 element at line 2 column 10");
    std::string good = document();
    // On a valid document load returns the Scene directly.
    Scene loaded = Scene::load({reinterpret_cast<const std::uint8_t*>(good.data()), good.size()});
    EXPECT_EQ(loaded.discs.size(), 1u);
}

TEST(SceneReaderDeathTest, MissingPartIsFatal) {
    auto result = parse(document());
    ASSERT_TRUE(result.ok());
    // The base parts map holds only Disc, so asking for Shell hits the fatal path.
    EXPECT_DEATH((void)result->part("Shell"), "the baked scene has no Shell");
}

}  // namespace
}  // namespace scene
