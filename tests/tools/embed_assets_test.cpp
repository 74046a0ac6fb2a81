/*
 * Exercises the asset embedder: plan sorts sources by asset path and rejects bad or duplicate
 * paths, assembly and table turn a plan into incbin directives and a lookup table, and
 * read_manifest parses the tab-separated input. The assembly and the table must number the assets
 * in the same sorted order.
 */
#include "embed.h"

#include <gtest/gtest.h>

namespace embed {
namespace {

std::vector<std::string> paths(const std::vector<Source>& s) {
    std::vector<std::string> out;
    for (const Source& x : s) {
        out.push_back(x.path);
    }
    return out;
}

TEST(EmbedPlan, SortsInByteOrder) {
    // Plain byte order puts "print-10" before "print-2" because '1' < '2'. It also puts the é path
    // (first byte 0xC3) after every ASCII name in "scene/".
    auto planned = plan({{"scene/textures/print-2-color.png", "/a", 1},
                         {"scene/textures/print-10-color.png", "/b", 1},
                         {"videos/z.mp4", "/c", 1},
                         {"data/luts.bin", "/d", 1},
                         {"scene/geometry.bin", "/e", 1},
                         {"scene/\xC3\xA9.png", "/f", 1}});
    ASSERT_TRUE(planned);
    EXPECT_EQ(paths(*planned),
              (std::vector<std::string>{"data/luts.bin", "scene/geometry.bin",
                                        "scene/textures/print-10-color.png",
                                        "scene/textures/print-2-color.png", "scene/\xC3\xA9.png",
                                        "videos/z.mp4"}));
}

// The duplicate is reported with both source files in input order, even though another entry lies
// between them.
TEST(EmbedPlan, TwoFilesWithOnePathFailNamingBoth) {
    auto planned = plan({{"fonts/Inter.ttf", "/usr/share/fonts/Inter-roman.var.ttf", 1},
                         {"data/luts.bin", "/x/luts.bin", 1},
                         {"fonts/Inter.ttf", "/repo/assets/fonts/Inter.ttf", 1}});
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(),
              "two files claim the asset path \"fonts/Inter.ttf\": "
              "/usr/share/fonts/Inter-roman.var.ttf and /repo/assets/fonts/Inter.ttf");
}

TEST(EmbedPlan, RejectsEmptyAndAbsolutePaths) {
    EXPECT_FALSE(plan({{"", "/a", 1}}));
    EXPECT_FALSE(plan({{"/abs", "/a", 1}}));
}

TEST(EmbedOutput, AssemblyAndTableAgreeOnOrderAndSizes) {
    // The inputs are out of order, so sorting gives a.txt symbol 0 and b.bin symbol 1. A quote in
    // a file path is escaped with a backslash inside the incbin string, and each table entry's
    // size comes from the source's third field.
    auto planned = plan({{"b.bin", "/dir/with \"quote\".bin", 7}, {"a.txt", "/dir/a.txt", 3}});
    ASSERT_TRUE(planned);
    const std::string s = assembly(*planned);
    EXPECT_NE(s.find("korvanta_asset_0:\n\t.incbin \"/dir/a.txt\""), std::string::npos) << s;
    EXPECT_NE(s.find(".incbin \"/dir/with \\\"quote\\\".bin\""), std::string::npos) << s;
    EXPECT_NE(s.find(".note.GNU-stack"), std::string::npos);
    const std::string t = table(*planned);
    EXPECT_NE(t.find("{\"a.txt\"sv, Bytes(korvanta_asset_0, 3u)},\n"
                     "    {\"b.bin\"sv, Bytes(korvanta_asset_1, 7u)},"),
              std::string::npos)
        << t;
}

TEST(EmbedManifest, ReadsTabSeparatedLines) {
    // The blank line is skipped and spaces stay part of both fields; a line without a tab fails
    // the whole manifest.
    auto m = read_manifest("fonts/Inter.ttf\t/usr/x.ttf\n\ndata/a b.bin\t/r/a b.bin\n");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 2u);
    EXPECT_EQ((*m)[1].path, "data/a b.bin");
    EXPECT_EQ((*m)[1].file, "/r/a b.bin");
    EXPECT_FALSE(read_manifest("no tab here\n"));
}

}  // namespace
}  // namespace embed
