// The committed "environments/studio_small_09.hdr" and the studio renderer behind it.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <environment/studio.h>
#include <half.h>
#include <radiance.h>

namespace {

// Returns an empty vector when the file can't be opened, so a missing asset fails the header
// checks below rather than crashing.
std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EnvironmentAsset, IsARunLengthEncodedTwoToOnePicture) {
    const std::vector<std::uint8_t> file =
        read_file(LIGHTING_ASSETS_DIR "/environments/studio_small_09.hdr");
    // Only the first 200 bytes are searched, which must hold the whole text header; the min keeps
    // a short file from reading past its end.
    const std::string text(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 200));
    EXPECT_EQ(text.rfind("#?RADIANCE\n", 0), 0u);
    const std::string resolution = "\n-Y 1024 +X 2048\n";
    const std::size_t at = text.find(resolution);
    ASSERT_NE(at, std::string::npos);
    // The first scanline starts with the run-length header of width 2048.
    const std::size_t data = at + resolution.size();
    // Guards the four header bytes read next.
    ASSERT_GT(file.size(), data + 4);
    EXPECT_EQ(file[data], 2);
    EXPECT_EQ(file[data + 1], 2);
    // The width 2048 splits into a high byte of 8 and a low byte of 0.
    EXPECT_EQ(file[data + 2], 2048 >> 8);
    EXPECT_EQ(file[data + 3], 2048 & 0xff);

    const auto picture = quorvanel::read_radiance(file);
    ASSERT_TRUE(picture.ok()) << picture.error();
    ASSERT_EQ(picture->width, 2048u);
    ASSERT_EQ(picture->height, 1024u);

    // A dark surround with a few large, bright lights and a dim floor.
    std::vector<float> luminance;
    double floor = 0.0;
    std::size_t floor_count = 0;
    // Each texel holds four halves and the first three are weighted as red, green and blue.
    for (std::size_t k = 0; k < picture->width * picture->height; ++k) {
        const std::uint16_t* p = &picture->texels[k * 4];
        const float y = 0.2126f * quorvanel::half_to_float(p[0]) +
                        0.7152f * quorvanel::half_to_float(p[1]) +
                        0.0722f * quorvanel::half_to_float(p[2]);
        luminance.push_back(y);
        // Rows 900 … 1023 are the bottom 124 of 1024, since the top row points up: 124 × 2048 =
        // 253,952 floor samples, so the division below never divides by zero.
        if (k / picture->width >= 900) {  // looking steeply down
            floor += y;
            ++floor_count;
        }
    }
    std::vector<float> sorted = luminance;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], 0.2f) << "median";
    EXPECT_GT(sorted.back(), 20.0f) << "brightest";
    const auto lit =
        std::count_if(luminance.begin(), luminance.end(), [](float y) { return y > 2.0f; });
    // Of 2,097,152 pixels, between 41,943 (1/50) and 524,288 (1/4) must be brighter than 2.
    EXPECT_GT(lit, static_cast<long>(luminance.size() / 50));
    EXPECT_LT(lit, static_cast<long>(luminance.size() / 4));
    floor /= floor_count;
    EXPECT_GT(floor, 0.02);
    EXPECT_LT(floor, 1.0);
}

TEST(RenderStudio, DoesNotDependOnTheThreadCount) {
    // The pictures must match exactly, not just closely.
    EXPECT_EQ(environment::render_studio(32, 2, 1), environment::render_studio(32, 2, 3));
}

// Up is the top row and azimuth atan2(z, x) runs from -π at the left edge, as the prefilter reads.
TEST(RenderStudio, MapsPixelsToDirections) {
    const glm::dvec3 up = environment::equirectangular_direction(0.3, 0.0);
    EXPECT_NEAR(up.y, 1.0, 1e-12);
    const glm::dvec3 left = environment::equirectangular_direction(0.0, 0.5);
    EXPECT_NEAR(left.x, -1.0, 1e-12);
    // Azimuth at u = 0.75 is -π + 0.75·2π = π/2, so atan2(z, x) = π/2 puts the direction on +z.
    const glm::dvec3 quarter = environment::equirectangular_direction(0.75, 0.5);
    EXPECT_NEAR(quarter.z, 1.0, 1e-12);
}

}  // namespace
