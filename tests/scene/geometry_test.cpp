/*
 * Tests the two checks run on the baked geometry bytes. shell_pick_box bounds the Shell mesh's
 * vertex positions, and check_geometry validates each mesh's vertex and index ranges against the
 * file. Each case builds the bytes with geometry_file and a Geometry by hand. The death tests
 * match the fatal message as a regular expression against a fragment of the output.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace scene {
namespace {

using testing::geometry_file;

// Only a Shell with no indices is listed, so the pick box depends on its vertex range alone; the
// GeometryPart fields are index count, index offset, vertex count, vertex offset.
Geometry shell_only(std::uint32_t vertex_offset, std::uint32_t vertex_count,
                    std::uint64_t index_bytes_offset) {
    Geometry g;
    g.index_bytes_offset = index_bytes_offset;
    g.parts["Shell"] = GeometryPart{0, 0, vertex_count, vertex_offset};
    return g;
}

TEST(ShellPickBox, SpansTheShellVerticesOnly) {
    // Vertex 0 belongs to another mesh and lies outside the Shell's box.
    auto file = geometry_file({{9, 9, 9}, {-1, 0.5f, 0.25f}, {0.75f, -2, -0.125f}}, {});
    // Vertex offset 1 and count 2 skip vertex 0, so the far-off point at 9 never widens the box.
    PickBox box = shell_pick_box(shell_only(1, 2, file.size()), file);
    EXPECT_EQ(box.min, glm::dvec3(-1, -2, -0.125));
    EXPECT_EQ(box.max, glm::dvec3(0.75, 0.5, 0.25));
}

TEST(ShellPickBox, EmptyShellGivesABoxNothingHits) {
    auto file = geometry_file({{1, 1, 1}}, {});
    PickBox box = shell_pick_box(shell_only(0, 0, file.size()), file);
    // An empty range leaves the box at its starting values, min at +infinity and max at -infinity,
    // so every coordinate test against it fails.
    constexpr double INF = std::numeric_limits<double>::infinity();
    EXPECT_EQ(box.min, glm::dvec3(INF));
    EXPECT_EQ(box.max, glm::dvec3(-INF));
}

TEST(ShellPickBox, RangeMayEndExactlyAtTheEndOfTheFile) {
    // The Shell's range is checked against the whole file: reaching into the index bytes reads
    // them as positions, which stays inside the file.
    auto file = geometry_file({{0, 0, 0}, {1, 1, 1}}, {0, 1, 1, 1, 1, 1, 1, 1});
    // The index bytes begin after two 32-byte vertices, so vertex 2 is read from bytes 64 to 96,
    // which is exactly the file's end and is accepted.
    PickBox box = shell_pick_box(shell_only(1, 2, 2 * VERTEX_BYTES), file);
    EXPECT_EQ(box.min.x, 0.0);  // the index value 0 read as a float
}

TEST(ShellPickBoxDeathTest, RangePastTheEndIsFatal) {
    auto file = geometry_file({{0, 0, 0}, {1, 1, 1}}, {});
    // Vertices 1 and 2 end at vertex 3, that is byte 96, while two vertices fill only 64 bytes.
    EXPECT_DEATH(shell_pick_box(shell_only(1, 2, file.size()), file),
                 "the Shell mesh ends at byte 96 but the baked geometry has 64 bytes");
    Geometry none;
    EXPECT_DEATH(shell_pick_box(none, file), "the baked geometry has no Shell");
}

TEST(CheckGeometry, AcceptsAConsistentFile) {
    auto file = geometry_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 0, 0, 0});
    Geometry g;
    g.index_bytes_offset = 4 * VERTEX_BYTES;
    // Mesh A draws vertices 0 to 2 with indices 0 to 2; mesh B starts at vertex 3 and its indices
    // 3 to 5 hold 0, counted from B's own first vertex.
    g.parts["A"] = GeometryPart{3, 0, 3, 0};
    g.parts["B"] = GeometryPart{3, 3, 1, 3};
    check_geometry(g, file);
}

TEST(CheckGeometryDeathTest, EveryBrokenRangeIsFatal) {
    auto file = geometry_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2, 1, 0});
    struct Broken {
        const char* name;
        std::uint64_t index_bytes_offset;
        GeometryPart part;
        const char* message;
    };
    // With three vertices the index bytes begin right after the vertex array; each case below
    // breaks one rule against that layout.
    const std::uint64_t ibo = 3 * VERTEX_BYTES;
    // Offset 2 plus count 0xffffffff wraps in 32 bits and must still be caught; in the last case
    // index position 2 holds the value 2, one past a two-vertex mesh.
    const Broken cases[] = {
        {"indices begin past the end", file.size() + 32, {3, 0, 3, 0}, "can't begin at byte"},
        {"indices begin inside a vertex", ibo - 4, {3, 0, 3, 0}, "can't begin at byte"},
        {"vertices past the vertex array",
         ibo,
         {3, 0, 3, 1},
         "mesh ends at vertex 4 but the geometry has 3 vertices"},
        {"vertex range overflowing 32 bits", ibo, {3, 0, 0xffffffff, 2}, "ends at vertex"},
        {"indices past the index array", ibo, {6, 3, 3, 0}, "6 indices from 3"},
        {"an incomplete triangle", ibo, {4, 0, 3, 0}, "4 indices from 0"},
        {"an index beyond the mesh", ibo, {3, 0, 2, 0}, "index 2 is 2 but the mesh has 2"},
    };
    for (const Broken& c : cases) {
        Geometry g;
        g.index_bytes_offset = c.index_bytes_offset;
        g.parts["Shell"] = c.part;
        EXPECT_DEATH(check_geometry(g, file), c.message) << c.name;
    }
}

}  // namespace
}  // namespace scene
