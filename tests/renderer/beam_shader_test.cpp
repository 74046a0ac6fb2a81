// The beam's march through its box, rendered through the real module with a history of one
// colour and compared with the integral of its density along the ray.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include "gpu/scene_uniforms.h"
#include "gpu/uniform_blocks.h"
#include "shader_probe.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::Rgba;

Mat4 floats(const glm::dmat4& m) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = static_cast<float>(m[c][r]);
        }
    }
    return out;
}

double smoothstep(double a, double b, double x) {
    const double s = std::min(std::max((x - a) / (b - a), 0.0), 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// The density along a ray down the box's axis, integrated over the ages `from` ... `to`.
double density_integral(double luma, double threshold, double from, double to) {
    const int n = 20000;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double age = from + (to - from) * (i + 0.5) / n;
        sum += smoothstep(threshold, threshold + 0.25, luma) * std::pow(1 - age, 1.2) *
               smoothstep(0, 0.04, age);
    }
    return sum * (to - from) / n;
}

struct BeamRun {
    double camera_z;
    WGPUCullMode cull;
    double scene_distance = 0;  // of a surface across the whole view; 0 for none
};

constexpr std::uint32_t SIZE = 9;  // the centre pixel looks straight down the axis

// The centre pixel and a corner pixel of the beam seen from (0, 0, camera_z) down -z, with every
// history layer `colour`.
std::pair<Rgba, Rgba> march(const GpuContext& ctx, Rgba colour, float threshold, BeamRun run) {
    const glm::dvec3 eye{0, 0, run.camera_z};
    const glm::dmat4 view = glm::lookAt(eye, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
    const glm::dmat4 projection = glm::perspectiveRH_ZO(glm::radians(40.0), 1.0, 0.05, 20.0);
    Frame frame{};
    frame.view_projection = floats(projection * view);
    frame.view = floats(view);
    frame.projection = floats(projection);
    frame.camera = {0, 0, float(run.camera_z), 1};
    const GpuBuffer frame_buffer = testing::uniform_buffer(ctx, &frame, sizeof frame);

    uniforms::Volume volume{};
    volume.model = floats(glm::dmat4(1.0));
    volume.inverseModel = volume.model;
    volume.inverseClip = floats(glm::inverse(projection * view));
    volume.march = {0.0f, 1.0f, -1.0f, 0.0f};  // no blur, brightness 1, ground below, no spread
    volume.history = {5.0f, 48.0f, 0.0f, threshold};
    volume.resolution = {float(SIZE), float(SIZE), 0.0f, 0.0f};
    const GpuBuffer volume_buffer = testing::uniform_buffer(ctx, &volume, sizeof volume);

    const GpuTexture history =
        testing::half_texture(ctx, 16, 16, std::vector<Rgba>(16 * 16 * 48, colour), 1, 48);
    const GpuTextureView history_view =
        testing::view_of_texture(history.get(), WGPUTextureViewDimension_2DArray);
    const double n = 0.05, f = 20.0, d = run.scene_distance;
    const float depth_value = d > 0 ? float(f / (f - n) * (1 - n / d)) : 1.0f;
    const GpuTexture depth = testing::depth_texture(ctx, SIZE, SIZE, depth_value);
    const GpuTextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));
    std::string error;
    const auto out = testing::probe(
        ctx,
        {.module = "beam", .vertex = "vertexMain", .fragment = "fragmentMain",
         .groups = {{{6}, {frame_buffer.get()}},
                    {{6, 2, 4, 0},
                     {volume_buffer.get(), history_view.get(), ctx.linear.get(), depth_view.get()}}},
         .width = SIZE, .height = SIZE, .vertices = 36,
         .constants = {{"SCENE_DEPTH", 1}, {"STEPS", 28}}, .cull = run.cull},
        &error);
    EXPECT_EQ(error, "");
    return {out[(SIZE / 2) * SIZE + SIZE / 2], out[0]};
}

TEST(BeamShader, MarchesTheBoxAlongTheRay) {
    const GpuContext ctx = t::make_context();
    const Rgba colour{0.8f, 0.5f, 0.2f, 1};
    // From outside, front faces: the ray crosses all ages, 1 down to 0.
    {
        const auto [centre, corner] = march(ctx, colour, 0.3f, {3.0, WGPUCullMode_Back});
        const double want = density_integral(0.8, 0.3, 0.0, 1.0);
        EXPECT_NEAR(centre.r, 0.8 * want, 0.05 * 0.8 * want);
        EXPECT_NEAR(centre.g, 0.5 * want, 0.05 * 0.5 * want);
        EXPECT_NEAR(centre.b, 0.2 * want, 0.05 * 0.2 * want);
        // The corner's ray misses the box: nothing is drawn there.
        EXPECT_EQ(corner.r, 0.0f);
    }
    // From inside (back faces drawn), the march starts at the camera: ages 0.5 down to 0.
    {
        const auto [centre, corner] = march(ctx, colour, 0.3f, {0.5, WGPUCullMode_Front});
        const double want = density_integral(0.8, 0.3, 0.0, 0.5);
        EXPECT_NEAR(centre.r, 0.8 * want, 0.05 * 0.8 * want);
        EXPECT_NEAR(centre.g, 0.5 * want, 0.05 * 0.5 * want);
    }
    // A surface 2.5 units in front of the camera, halfway through the box, ends the march there.
    {
        const auto [centre, corner] = march(ctx, colour, 0.3f, {3.0, WGPUCullMode_Back, 2.5});
        const double want = density_integral(0.8, 0.3, 0.5, 1.0);
        EXPECT_NEAR(centre.r, 0.8 * want, 0.05 * 0.8 * want);
        EXPECT_NEAR(centre.g, 0.5 * want, 0.05 * 0.5 * want);
    }
    // A picture whose brightest channel stays below the threshold gives no beam at all.
    {
        const auto [centre, corner] = march(ctx, {0.25f, 0.2f, 0.1f, 1}, 0.3f, {3.0, WGPUCullMode_Back});
        EXPECT_EQ(centre.r, 0.0f);
        EXPECT_EQ(centre.g, 0.0f);
        EXPECT_EQ(centre.b, 0.0f);
        EXPECT_EQ(centre.a, 1.0f);
    }
}

}  // namespace
}  // namespace quorvanel::gpu
