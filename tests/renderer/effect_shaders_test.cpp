// The composite's haze and the screen's live colour, rendered through the real modules and
// compared with CPU versions written from their definitions.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/scene_uniforms.h"
#include "gpu/uniform_blocks.h"
#include "shader_probe.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::Rgba;
using Vec3 = std::array<double, 3>;

double smoothstep(double a, double b, double x) {
    const double s = std::min(std::max((x - a) / (b - a), 0.0), 1.0);
    return s * s * (3.0 - 2.0 * s);
}

Vec3 screen_blend(const Vec3& a, const Vec3& b) {
    return {1 - (1 - a[0]) * (1 - b[0]), 1 - (1 - a[1]) * (1 - b[1]), 1 - (1 - a[2]) * (1 - b[2])};
}

Vec3 mix(const Vec3& a, const Vec3& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

struct CompositeInput {
    Vec3 scene, beam, video;
    double cloud, distance;
};

// The haze as the composite defines it, with the renderer's constants.
Vec3 composite_of(const CompositeInput& in) {
    const Vec3 fog{0.0033465358, 0.0024282159, 0.0021246888};
    const Vec3 tint{0.18116425, 0.13843161, 0.104616486};
    Vec3 c{in.scene[0] + in.beam[0], in.scene[1] + in.beam[1], in.scene[2] + in.beam[2]};
    const double glow = smoothstep(0.02, 0.35, std::max({c[0], c[1], c[2]}));
    const double far = smoothstep(4.45, 8.45, in.distance) * (1 - 0.75 * glow);
    const double near = smoothstep(4.3, 5.05, in.distance) * 0.6;
    const double amount = std::max(near, far) * 1.0;
    const double k = in.cloud * in.cloud * 1.8;
    const Vec3 cloud_colour = screen_blend(
        fog, {k * (0.6 * tint[0] + 1.4 * in.video[0]), k * (0.6 * tint[1] + 1.4 * in.video[1]),
              k * (0.6 * tint[2] + 1.4 * in.video[2])});
    c = mix(c, screen_blend(c, cloud_colour), amount);
    return mix(c, fog, far * 0.35);
}

// One scene distance per probe, below, inside and beyond both fog ramps; one pixel per colour.
TEST(CompositePass, LaysTheHazeByDistanceAsDefined) {
    const GpuContext ctx = t::make_context();
    const double near_plane = 0.1, far_plane = 20.0;
    const std::vector<Vec3> scenes = {{0, 0, 0}, {0.01, 0.01, 0.01}, {0.2, 0.1, 0.05}, {2, 1.5, 1}};
    const auto n = static_cast<std::uint32_t>(scenes.size());
    std::vector<Rgba> scene(n), beam(n), clouds(n);
    const Vec3 beam_colour{0.05, 0.02, 0.0};
    for (std::uint32_t i = 0; i < n; ++i) {
        scene[i] = {float(scenes[i][0]), float(scenes[i][1]), float(scenes[i][2]), 1};
        beam[i] = {float(beam_colour[0]), float(beam_colour[1]), float(beam_colour[2]), 1};
        clouds[i] = {0, 0, 0, 0.25f * float(i + 1)};
    }
    // Two history layers of different colours, every level alike: the newest one is layer 1.
    const Vec3 videos[] = {{0.9, 0.1, 0.1}, {0.1, 0.3, 0.8}};
    std::vector<Rgba> history;
    for (const Vec3& v : videos) {
        history.insert(history.end(), 32 * 32, Rgba{float(v[0]), float(v[1]), float(v[2]), 1});
    }
    const GpuTexture scene_map = testing::half_texture(ctx, n, 1, scene);
    const GpuTexture beam_map = testing::half_texture(ctx, n, 1, beam);
    const GpuTexture cloud_map = testing::half_texture(ctx, n, 1, clouds);
    const GpuTexture history_map = testing::half_texture(ctx, 32, 32, history, 6, 2);
    const GpuTextureView scene_view(wgpuTextureCreateView(scene_map.get(), nullptr));
    const GpuTextureView beam_view(wgpuTextureCreateView(beam_map.get(), nullptr));
    const GpuTextureView cloud_view(wgpuTextureCreateView(cloud_map.get(), nullptr));
    const GpuTextureView history_view =
        testing::view_of_texture(history_map.get(), WGPUTextureViewDimension_2DArray);

    const uniforms::Composite block{{4.45f, 4.0f, float(near_plane), float(far_plane)},
                                    {0.0033465358f, 0.0024282159f, 0.0021246888f, 0.6f},
                                    {0.18116425f, 0.13843161f, 0.104616486f, 1.0f},
                                    {1.0f, 0, 0, 0}};
    const GpuBuffer buffer = testing::uniform_buffer(ctx, &block, sizeof block);
    for (const double distance : {3.0, 4.6, 5.5, 7.0, 9.0}) {
        SCOPED_TRACE(::testing::Message() << "distance " << distance);
        const double z = far_plane * (1 - near_plane / distance) / (far_plane - near_plane);
        const GpuTexture depth = testing::depth_texture(ctx, n, 1, float(z));
        const GpuTextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));
        std::string error;
        const auto out = testing::probe(
            ctx,
            {.module = "composite", .vertex = "vertexMain", .fragment = "fragmentMain",
             .groups = {{{6, 1, 1, 0, 1, 2, 4},
                         {buffer.get(), scene_view.get(), beam_view.get(), depth_view.get(),
                          cloud_view.get(), history_view.get(), ctx.linear.get()}}},
             .width = n},
            &error);
        EXPECT_EQ(error, "");
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vec3 want =
                composite_of({scenes[i], beam_colour, videos[1], 0.25 * (i + 1), distance});
            const double got[] = {out[i].r, out[i].g, out[i].b};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[k], want[k], 1e-3 + 2e-3 * std::abs(want[k]))
                    << "pixel " << i << " channel " << k;
            }
            EXPECT_EQ(out[i].a, 1.0f);
        }
    }
}

// ---- The live colour -----------------------------------------------------------------------

struct LiveCase {
    const char* name;
    std::vector<Vec3> halves;  // left and right half of the picture
    double has_frame, interference;
};

// The dominant saturated hue of a 16 x 9 grid, as the screen module defines it.
Rgba live_colour(const LiveCase& c, double rate) {
    Vec3 sum{0, 0, 0};
    double weights = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 16; ++x) {
            Vec3 texel = c.halves[x < 8 ? 0 : 1];
            for (double& v : texel) {
                v = std::pow(v, 1 / 2.2);
            }
            const double high = std::max({texel[0], texel[1], texel[2]});
            const double low = std::min({texel[0], texel[1], texel[2]});
            const double chroma = high > 0 ? (high - low) / high : 0;
            const double w = chroma * chroma * high;
            for (int k = 0; k < 3; ++k) {
                sum[k] += texel[k] * w;
            }
            weights += w;
        }
    }
    Vec3 colour;
    for (int k = 0; k < 3; ++k) {
        colour[k] = sum[k] / std::max(weights, 1e-5);
    }
    const double top = std::max({colour[0], colour[1], colour[2], 1e-5});
    const double blend = smoothstep(0.5, 3.0, weights);
    Rgba out;
    float* channels[] = {&out.r, &out.g, &out.b};
    for (int k = 0; k < 3; ++k) {
        *channels[k] = float(std::pow(1 + (colour[k] / top - 1) * blend, 2.2));
    }
    out.a = float(rate * c.has_frame * (1 - c.interference));
    return out;
}

TEST(ScreenLiveColour, FollowsTheDominantSaturatedHue) {
    const GpuContext ctx = t::make_context();
    const LiveCase cases[] = {
        {"grey stays white", {{0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}}, 1, 0},
        {"red and blue", {{0.9, 0.05, 0.02}, {0.05, 0.1, 0.8}}, 1, 0.2},
        {"dim saturated, partly white", {{0.0002, 0.00005, 0.0}, {0.0, 0.0, 0.0}}, 1, 0},
        {"covered holds still", {{0.9, 0.05, 0.02}, {0.05, 0.1, 0.8}}, 1, 1},
        {"no picture", {{0.9, 0.05, 0.02}, {0.9, 0.05, 0.02}}, 0, 0},
    };
    const double rate = 0.25;
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 256 x 144 with 9 levels: level 4 is the 16 x 9 grid, one texel per cell centre.
        std::vector<Rgba> picture(256 * 144);
        for (std::uint32_t y = 0; y < 144; ++y) {
            for (std::uint32_t x = 0; x < 256; ++x) {
                const Vec3& v = c.halves[x < 128 ? 0 : 1];
                picture[y * 256 + x] = {float(v[0]), float(v[1]), float(v[2]), 1};
            }
        }
        const GpuTexture video = testing::half_texture(ctx, 256, 144, picture, 9);
        const GpuTextureView video_view = testing::view_of_texture(video.get());
        const uniforms::Screen block{{}, {1.0f, float(c.has_frame), float(c.interference), 0.0f},
                                     {4.8f, 2.7f, float(rate), 1.0f / 60}};
        const GpuBuffer buffer = testing::uniform_buffer(ctx, &block, sizeof block);
        std::vector<std::uint8_t> zero(400);
        const GpuBuffer frame = testing::uniform_buffer(ctx, zero.data(), zero.size());
        std::string error;
        const auto out = testing::probe(
            ctx,
            {.module = "screen", .vertex = "vertexFullscreen", .fragment = "fragmentColour",
             .groups = {{{6}, {frame.get()}},
                        {{6, 1, 4}, {buffer.get(), video_view.get(), ctx.linear.get()}}}},
            &error);
        EXPECT_EQ(error, "");
        const Rgba want = live_colour(c, rate);
        // Half-float inputs and output: a few parts in a thousand.
        EXPECT_NEAR(out[0].r, want.r, 4e-3 * std::max(1.0f, want.r));
        EXPECT_NEAR(out[0].g, want.g, 4e-3 * std::max(1.0f, want.g));
        EXPECT_NEAR(out[0].b, want.b, 4e-3 * std::max(1.0f, want.b));
        EXPECT_NEAR(out[0].a, want.a, 1e-3);
    }
}

// ---- The screen and its capture --------------------------------------------------------

struct ScreenDraw {
    const char* vertex;
    const char* fragment;
    Vec3 video;  // one colour at every level
    double has_frame, interference;
};

constexpr std::uint32_t SW = 48, SH = 27;

// The screen quad fills the target: its model squeezes 4.8 x 2.7 into clip space.
std::vector<Rgba> draw_screen(const GpuContext& ctx, const ScreenDraw& d) {
    const Rgba texel{float(d.video[0]), float(d.video[1]), float(d.video[2]), 1};
    const GpuTexture video = testing::half_texture(ctx, 64, 36, std::vector<Rgba>(64 * 36, texel), 7);
    const GpuTextureView video_view = testing::view_of_texture(video.get());
    const uniforms::Screen block{{2.0f / 4.8f, 0, 0, 0, 0, 2.0f / 2.7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {1.5f, float(d.has_frame), float(d.interference), 2.25f},
                                 {4.8f, 2.7f, 0.1f, 1.0f / 60}};
    const GpuBuffer buffer = testing::uniform_buffer(ctx, &block, sizeof block);
    Frame frame{};
    frame.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GpuBuffer frame_buffer = testing::uniform_buffer(ctx, &frame, sizeof frame);
    std::string error;
    auto out = testing::probe(
        ctx,
        {.module = "screen", .vertex = d.vertex, .fragment = d.fragment,
         .groups = {{{6}, {frame_buffer.get()}},
                    {{6, 1, 4}, {buffer.get(), video_view.get(), ctx.linear.get()}}},
         .width = SW, .height = SH, .vertices = std::string_view(d.vertex) == "vertexScreen" ? 6u : 3u},
        &error);
    EXPECT_EQ(error, "");
    return out;
}

// Soft sides and top, hard bottom; uv from the bottom left.
double screen_fade(double u, double v) {
    return smoothstep(0, 0.24, u) * smoothstep(0, 0.24, 1 - u) * smoothstep(0, 0.3, 1 - v);
}

TEST(ScreenShader, CapturesThePictureOrItsSnow) {
    const GpuContext ctx = t::make_context();
    const Vec3 colour{0.7, 0.4, 0.1};
    // Clear: the picture under the fade, exactly. The layer is stored upright: its row 0 is the
    // top of the screen, v = 1.
    const auto clear = draw_screen(ctx, {"vertexFullscreen", "fragmentCapture", colour, 1, 0});
    for (std::uint32_t y = 0; y < SH; ++y) {
        for (std::uint32_t x = 0; x < SW; ++x) {
            const double fade = screen_fade((x + 0.5) / SW, 1 - (y + 0.5) / SH);
            const Rgba& o = clear[y * SW + x];
            EXPECT_NEAR(o.r, colour[0] * fade, 2e-3) << x << "," << y;
            EXPECT_NEAR(o.b, colour[2] * fade, 2e-3) << x << "," << y;
            EXPECT_EQ(o.a, 1.0f);
        }
    }
    // Covered: 0.6 of the snow, grey, under the same fade, whatever the picture.
    const auto snow = draw_screen(ctx, {"vertexFullscreen", "fragmentCapture", colour, 1, 1});
    double lowest = 1, highest = 0;
    for (std::uint32_t y = 0; y < SH; ++y) {
        for (std::uint32_t x = 0; x < SW; ++x) {
            const double fade = screen_fade((x + 0.5) / SW, 1 - (y + 0.5) / SH);
            const Rgba& o = snow[y * SW + x];
            EXPECT_EQ(o.r, o.g);
            EXPECT_LE(o.r, 0.6 * fade + 2e-3);
            if (fade > 0.9) {
                lowest = std::min(lowest, double(o.r) / fade);
                highest = std::max(highest, double(o.r) / fade);
            }
        }
    }
    EXPECT_LT(lowest, 0.15);
    EXPECT_GT(highest, 0.45);
    testing::write_png("screen-capture", SW, SH, clear);
    testing::write_png("screen-capture-snow", SW, SH, snow);
}

TEST(ScreenShader, ShowsThePictureOnItsFabricAndBlackWithoutOne) {
    const GpuContext ctx = t::make_context();
    // No picture and no interference: black, with the edges' alpha.
    const auto dark = draw_screen(ctx, {"vertexScreen", "fragmentScreen", {0.9, 0.9, 0.9}, 0, 0});
    for (std::uint32_t i = 0; i < SW * SH; ++i) {
        EXPECT_EQ(dark[i].r, 0.0f);
        EXPECT_EQ(dark[i].g, 0.0f);
        EXPECT_EQ(dark[i].b, 0.0f);
    }
    // Target row 0 is the top of the screen (v near 1): its alpha fades to nothing, while the
    // middle of the bottom row stays nearly opaque.
    EXPECT_LT(dark[SW / 2].a, 0.02f);
    EXPECT_GT(dark[(SH - 1) * SW + SW / 2].a, 0.5f);

    // A clear picture: the weave, the falloff and the brightness scale all channels alike, so the
    // channels keep the ratios of the saturated picture raised to 1.5.
    const Vec3 colour{0.6, 0.3, 0.15};
    const double luma = 0.2126 * colour[0] + 0.7152 * colour[1] + 0.0722 * colour[2];
    Vec3 tuned;
    for (int k = 0; k < 3; ++k) {
        tuned[k] = std::pow(std::max(luma + (colour[k] - luma) * 1.2, 0.0), 1.5);
    }
    const auto lit = draw_screen(ctx, {"vertexScreen", "fragmentScreen", colour, 1, 0});
    for (std::uint32_t y = 2; y < SH - 2; ++y) {
        for (std::uint32_t x = 2; x < SW - 2; ++x) {
            const Rgba& o = lit[y * SW + x];
            ASSERT_GT(o.r, 0.0f);
            EXPECT_NEAR(o.g / o.r, tuned[1] / tuned[0], 4e-3) << x << "," << y;
            EXPECT_NEAR(o.b / o.r, tuned[2] / tuned[0], 4e-3) << x << "," << y;
            // Brightness 1.5, weave within 0.55 ... 1, falloff within 0.55 ... 1.
            const double scale = o.r / tuned[0] / 1.5;
            EXPECT_GE(scale, 0.55 * 0.55 - 2e-3);
            EXPECT_LE(scale, 1.0 + 2e-3);
        }
    }
    testing::write_png("screen-picture", SW, SH, lit, true);
}

// ---- The floor and the screen's light on it ---------------------------------------------

constexpr std::uint32_t FLOOR_SIZE = 40;  // pixels over world x and z in -5 ... 5

// The floor seen from straight above (orthographic); the screen's foot line runs from (-1, -3) to
// (1, -3), so the screen faces the tower at the origin along +z.
std::vector<Rgba> draw_floor(const GpuContext& ctx, float has_frame, Vec3 video_colour) {
    Frame frame{};
    frame.view_projection = {0.2f, 0, 0, 0, 0, 0, 0, 0, 0, -0.2f, 0, 0, 0, 0, 0.5f, 1};
    frame.camera = {0, 10, 0, 1};
    frame.time = {3.0f, 0, 0.75f, 0};
    const GpuBuffer frame_buffer = testing::uniform_buffer(ctx, &frame, sizeof frame);
    uniforms::Floor floor{};
    floor.model = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};  // local z is world +y
    floor.reflection = frame.view_projection;
    floor.color = {1, 1, 1, 1};
    floor.spot = {0.02f, 0.02f, 0.02f, 0};
    floor.screen = {-1, -3, 1, -3};
    floor.beam = {0.5f, 4.0f, has_frame, 0};
    const GpuBuffer floor_buffer = testing::uniform_buffer(ctx, &floor, sizeof floor);

    auto flat = [&](Rgba texel, std::uint32_t levels = 1) {
        return testing::half_texture(ctx, 8, 8, std::vector<Rgba>(64, texel), levels);
    };
    const GpuTexture reflection = flat({0, 0, 0, 1}, 4);
    const GpuTexture diffuse = flat({0.5f, 0.5f, 0.5f, 1}, 4);
    const GpuTexture normal = flat({0.5f, 0.5f, 1, 1}, 4);
    const GpuTexture roughness = flat({0.5f, 0.5f, 0.5f, 1}, 4);
    const Rgba v{float(video_colour[0]), float(video_colour[1]), float(video_colour[2]), 1};
    const GpuTexture video = testing::half_texture(ctx, 64, 36, std::vector<Rgba>(64 * 36, v), 7);
    const GpuTextureView views[] = {
        testing::view_of_texture(reflection.get()), testing::view_of_texture(diffuse.get()),
        testing::view_of_texture(normal.get()),     testing::view_of_texture(roughness.get()),
        testing::view_of_texture(video.get()),
    };
    std::string error;
    auto out = testing::probe(
        ctx,
        {.module = "floor", .vertex = "vertexMain", .fragment = "fragmentMain",
         .groups = {{{6}, {frame_buffer.get()}},
                    {{6, 1, 1, 1, 1, 1, 4, 4},
                     {floor_buffer.get(), views[0].get(), views[1].get(), views[2].get(),
                      views[3].get(), views[4].get(), ctx.linear.get(), ctx.linear.get()}}},
         .width = FLOOR_SIZE, .height = FLOOR_SIZE, .vertices = 6},
        &error);
    EXPECT_EQ(error, "");
    return out;
}

TEST(FloorShader, TheScreenLightsTheFloorOnlyWithAPicture) {
    const GpuContext ctx = t::make_context();
    const auto bright_without = draw_floor(ctx, 0, {4, 4, 4});
    const auto dark_without = draw_floor(ctx, 0, {0, 0, 0});
    const auto bright_with = draw_floor(ctx, 1, {4, 4, 4});
    for (std::uint32_t i = 0; i < FLOOR_SIZE * FLOOR_SIZE; ++i) {
        // Without a picture the video texture makes no difference at all.
        EXPECT_EQ(bright_without[i].r, dark_without[i].r) << i;
        EXPECT_EQ(bright_without[i].g, dark_without[i].g) << i;
        for (float c : {bright_with[i].r, bright_with[i].g, bright_with[i].b}) {
            EXPECT_TRUE(std::isfinite(c) && c >= 0 && c <= 16384) << i;
        }
        EXPECT_EQ(bright_with[i].a, 1.0f);
    }
    // In front of the screen (x 0.125, z -1.625) its light and beam add to the floor ...
    const std::uint32_t front = 16 * FLOOR_SIZE + 20;
    EXPECT_GT(bright_with[front].r, 1.5f * bright_without[front].r);
    // ... behind its foot line (z -4.75) neither reaches.
    const std::uint32_t behind = 2 * FLOOR_SIZE + 20;
    EXPECT_NEAR(bright_with[behind].r, bright_without[behind].r, 1e-3f * bright_without[behind].r);
    // The spot and the spill remain without a picture.
    EXPECT_GT(bright_without[20 * FLOOR_SIZE + 20].r, 0.02f);
    testing::write_png("floor-screen-light", FLOOR_SIZE, FLOOR_SIZE, bright_with, true);
    testing::write_png("floor-no-picture", FLOOR_SIZE, FLOOR_SIZE, bright_without, true);
}

// ---- Clouds ------------------------------------------------------------------------------

// One cloud straight ahead of a camera at the origin looking down -z (view = identity).
std::vector<Rgba> draw_cloud(const GpuContext& ctx, float distance) {
    Frame frame{};
    const float f = 1.0f / std::tan(0.35f), n = 0.1f, far = 50.0f;
    frame.view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    frame.projection = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -far / (far - n), -1, 0, 0, -far * n / (far - n), 0};
    frame.view_projection = frame.projection;
    const GpuBuffer frame_buffer = testing::uniform_buffer(ctx, &frame, sizeof frame);
    // Fog colour and alpha; fades in from 2 over 1 unit; sprites of about a unit.
    const uniforms::Clouds block{{0.5f, 0.4f, 0.3f, 1.0f}, {2.0f, 1.0f, 1.2f, 0.0f}};
    const GpuBuffer buffer = testing::uniform_buffer(ctx, &block, sizeof block);
    const uniforms::Cloud cloud{{0, 0, -distance, 0}, {0.5f, 1.0f, 0.0f, 0.5f}};
    const GpuBuffer list = testing::storage_buffer(ctx, &cloud, sizeof cloud);
    const GpuTexture sprite = testing::half_texture(ctx, 8, 8, std::vector<Rgba>(64, Rgba{1, 1, 1, 1}), 4);
    const GpuTextureView sprite_view = testing::view_of_texture(sprite.get());
    std::string error;
    auto out = testing::probe(
        ctx,
        {.module = "clouds", .vertex = "vertexMain", .fragment = "fragmentMain",
         .groups = {{{6}, {frame_buffer.get()}},
                    {{6, 5, 1, 4}, {buffer.get(), list.get(), sprite_view.get(), ctx.linear.get()}}},
         .width = 16, .height = 16, .vertices = 6, .blend = alpha_blending()},
        &error);
    EXPECT_EQ(error, "");
    return out;
}

TEST(CloudShader, FadesInWithDistanceAndDropsNearClouds) {
    const GpuContext ctx = t::make_context();
    auto centre_alpha = [&](float distance) { return draw_cloud(ctx, distance)[8 * 16 + 8].a; };
    EXPECT_EQ(centre_alpha(1.5f), 0.0f);  // closer than the fade start: dropped
    const float halfway = centre_alpha(2.5f);
    const float full = centre_alpha(6.0f);
    // At full fade-in the centre carries the fog alpha x 0.1 (random.y = 1), with the sprite's
    // edge fades of 1 at its centre; halfway in the ramp, half of that.
    EXPECT_NEAR(full, 0.1f, 2e-3f);
    EXPECT_NEAR(halfway, 0.05f, 2e-3f);
    const Rgba c = draw_cloud(ctx, 6.0f)[8 * 16 + 8];
    // Alpha-blended over the cleared target: the fog colour times alpha squared.
    EXPECT_NEAR(c.r, 0.5f * 0.1f * 0.1f, 2e-4f);
}

}  // namespace
}  // namespace quorvanel::gpu
