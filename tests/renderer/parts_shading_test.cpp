// The part shaders' lighting on one flat, camera-facing surface: the image light against energy
// conservation and the multiple-scattering definition, the key light against GGX with the
// height-correlated Smith term, computed here from their textbook forms.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/uniform_blocks.h"
#include "shader_probe.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::Rgba;
using Vec3 = std::array<double, 3>;

constexpr double PI = 3.141592653589793;
// A split-sum table of one value everywhere, so that the expectations need no table lookup.
constexpr double SCALE = 0.3, BIAS = 0.05;

struct Lighting {
    Vec3 environment{0, 0, 0};  // the uniform studio radiance before the intensity
    Vec3 key{0, 0, 1};          // towards the key light
    double irradiance = 0;      // of the key light
    double area = 0;            // the area light's colour weight: 1 x 1 at z = 3, facing -z
};

struct Surface {
    Vec3 color;
    double roughness, metalness;
};

constexpr float INTENSITY = 0.75f;

// One pixel of a part entry (`fragmentStandard` unless named) on a quad facing the camera
// straight on (n = v = +z); `adjust` may change the part record further.
Rgba shade_standard(const GpuContext& ctx, const Surface& s, const Lighting& light,
                    std::string_view entry = "fragmentStandard",
                    void (*adjust)(PartInstance&) = nullptr) {
    Frame frame{};
    frame.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world = clip
    frame.view = frame.view_projection;
    frame.camera = {0, 0, 5, 1};
    frame.resolution = {1, 1, 1, 1};
    frame.time = {0, 0, INTENSITY, 0};
    frame.key = {float(light.key[0]), float(light.key[1]), float(light.key[2]),
                 float(light.irradiance)};
    frame.area = {0, 0, 3, 0};
    frame.area_color = {float(light.area), float(light.area), float(light.area),
                        light.area > 0 ? 1.0f : 0.0f};
    frame.area_width = {0.5f, 0, 0, 0};
    frame.area_height = {0, 0.5f, 0, 0};
    const GpuBuffer frame_buffer = testing::uniform_buffer(ctx, &frame, sizeof frame);

    const Rgba env{float(light.environment[0]), float(light.environment[1]),
                   float(light.environment[2]), 1};
    const GpuTexture cube = testing::half_texture(ctx, 4, 4, std::vector<Rgba>(4 * 4 * 6, env), 3, 6);
    const GpuTextureView cube_view = testing::view_of_texture(cube.get(), WGPUTextureViewDimension_Cube);
    const GpuTexture table = testing::half_texture(
        ctx, 16, 16, std::vector<Rgba>(256, Rgba{float(SCALE), float(BIAS), 0, 0}));
    const GpuTextureView table_view(wgpuTextureCreateView(table.get(), nullptr));
    // The identity for the inverse LTC matrix, and an amplitude of f0 alone.
    const GpuTexture ltc_matrix = testing::half_texture(ctx, 4, 4, std::vector<Rgba>(16, Rgba{1, 0, 0, 1}));
    const GpuTextureView ltc_matrix_view(wgpuTextureCreateView(ltc_matrix.get(), nullptr));
    const GpuTexture ltc_amplitude = testing::half_texture(ctx, 4, 4, std::vector<Rgba>(16, Rgba{1, 0, 0, 0}));
    const GpuTextureView ltc_amplitude_view(wgpuTextureCreateView(ltc_amplitude.get(), nullptr));
    const GpuTexture blank = testing::half_texture(ctx, 1, 1, {Rgba{1, 1, 1, 1}});
    const GpuTextureView blank_view(wgpuTextureCreateView(blank.get(), nullptr));
    const GpuTexture layers = testing::half_texture(ctx, 1, 1, {Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1}}, 1, 2);
    const GpuTextureView layers_view =
        testing::view_of_texture(layers.get(), WGPUTextureViewDimension_2DArray);

    PartInstance part{};
    part.model = frame.view_projection;
    part.normal_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    part.color = {float(s.color[0]), float(s.color[1]), float(s.color[2]), float(s.roughness)};
    part.extra = {0, 0, float(s.metalness), 0};
    if (adjust != nullptr) {
        adjust(part);
    }
    const GpuBuffer instances = testing::storage_buffer(ctx, &part, sizeof part);

    // One triangle over the whole target at depth 0.5: position, normal, uv.
    const float vertices[] = {-1, -1, 0.5f, 0, 0, 1, 0, 0, 3, -1, 0.5f, 0, 0, 1, 2, 0,
                              -1, 3,  0.5f, 0, 0, 1, 0, 2};
    const GpuBuffer vertex_buffer =
        testing::storage_buffer(ctx, vertices, sizeof vertices, WGPUBufferUsage_Vertex);
    static const WGPUVertexAttribute attributes[] = {
        {nullptr, WGPUVertexFormat_Float32x3, 0, 0},
        {nullptr, WGPUVertexFormat_Float32x3, 12, 1},
        {nullptr, WGPUVertexFormat_Float32x2, 24, 2},
    };
    std::string error;
    const auto out = testing::probe(
        ctx,
        {.module = "parts", .vertex = "vertexPart", .fragment = entry,
         .groups = {{{6, 3, 4, 1, 1, 1, 4},
                     {frame_buffer.get(), cube_view.get(), ctx.linear.get(), table_view.get(),
                      ltc_matrix_view.get(), ltc_amplitude_view.get(), ctx.linear.get()}},
                    {{5, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1},
                     {instances.get(), layers_view.get(), layers_view.get(), layers_view.get(),
                      layers_view.get(), layers_view.get(), layers_view.get(), blank_view.get(),
                      blank_view.get(), blank_view.get(), blank_view.get()}}},
         .vertex_layout = VertexLayout{32, attributes},
         .vertex_buffer = vertex_buffer.get()},
        &error);
    EXPECT_EQ(error, "");
    return out[0];
}

// Relative to the value, with a floor for the half-float output.
void expect_colour(const Rgba& got, const Vec3& want, double tolerance) {
    EXPECT_NEAR(got.r, want[0], tolerance * want[0] + 2e-4);
    EXPECT_NEAR(got.g, want[1], tolerance * want[1] + 2e-4);
    EXPECT_NEAR(got.b, want[2], tolerance * want[2] + 2e-4);
    EXPECT_EQ(got.a, 1.0f);
}

// A white surface, dielectric or metal, in a uniform studio reflects exactly the studio: the
// compensation for multiple scattering and the diffuse share together conserve energy.
TEST(PartShading, AWhiteSurfaceInAUniformStudioReturnsTheStudio) {
    const GpuContext ctx = t::make_context();
    const Lighting studio{{0.3, 0.5, 0.7}};
    for (const Surface s : {Surface{{1, 1, 1}, 0.5, 0}, Surface{{1, 1, 1}, 0.2, 1},
                            Surface{{1, 1, 1}, 0.9, 0}}) {
        SCOPED_TRACE(::testing::Message() << "roughness " << s.roughness << " metal " << s.metalness);
        const Vec3 want{0.3 * INTENSITY, 0.5 * INTENSITY, 0.7 * INTENSITY};
        expect_colour(shade_standard(ctx, s, studio), want, 2e-3);
    }
}

// A coloured metal in the studio: single scattering from the split sum plus the multiple
// scattering term, f0 the colour and f90 one.
TEST(PartShading, AColouredMetalScattersAsDefined) {
    const GpuContext ctx = t::make_context();
    const Vec3 colour{0.9, 0.5, 0.1};
    const Lighting studio{{1, 1, 1}};
    Vec3 want;
    for (int k = 0; k < 3; ++k) {
        const double f0 = colour[k];
        const double single = f0 * SCALE + BIAS;
        const double e = SCALE + BIAS;
        const double average = f0 + (1 - f0) / 21.0;
        const double multiple = single * average / (1 - (1 - e) * average) * (1 - e);
        want[k] = (single + multiple) * INTENSITY;
    }
    expect_colour(shade_standard(ctx, {colour, 0.4, 1}, studio), want, 2e-3);
}

// The key light alone: Schlick's Fresnel in its spherical-Gaussian form, the GGX distribution and
// the height-correlated Smith visibility, with the energy compensation of the split sum; Lambert
// for the dielectric's rest.
TEST(PartShading, TheKeyLightFollowsGgx) {
    const GpuContext ctx = t::make_context();
    struct Case {
        double roughness, angle;  // the angle between light and normal, in radians
        double colour, metalness;
    };
    // Each angle puts the view inside the highlight of its roughness.
    const Case cases[] = {{0.0, 0.05, 0.5, 0}, {0.3, 0.1, 0.5, 0}, {0.6, 0.2, 0.1, 0},
                          {0.35, 0.3, 0.9, 1}, {0.8, 0.9, 0.9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "roughness " << c.roughness << " metal " << c.metalness);
        const Vec3 l{std::sin(c.angle), 0, std::cos(c.angle)};
        const double irradiance_scale = 1.6;
        const Lighting key{{0, 0, 0}, l, irradiance_scale};

        const double f0 = c.metalness > 0 ? c.colour : 0.04;
        const double alpha = std::pow(std::max(c.roughness, 0.045), 2);
        const double a2 = alpha * alpha;
        const double nl = std::cos(c.angle), nv = 1;
        const double nh = std::cos(c.angle / 2), vh = std::cos(c.angle / 2);
        const double d = a2 / (PI * std::pow(nh * nh * (a2 - 1) + 1, 2));
        const double vis = 0.5 / (nl * std::sqrt(a2 + (1 - a2) * nv * nv) +
                                  nv * std::sqrt(a2 + (1 - a2) * nl * nl));
        const double schlick = std::exp2((-5.55473 * vh - 6.98316) * vh);
        const double f = f0 * (1 - schlick) + schlick;
        const double f_dielectric = 0.04 * (1 - schlick) + schlick;
        const double compensation = 1 + f0 * (1 / (SCALE + BIAS) - 1);
        const double e = nl * irradiance_scale;
        const double specular = e * f * vis * d * compensation;
        const double diffuse = e * c.colour * (1 - c.metalness) / PI * (1 - f_dielectric);
        EXPECT_GT(specular, 0.1 * diffuse);  // the case tests the lobe, not only the diffuse
        const double value = specular + diffuse;
        expect_colour(shade_standard(ctx, {{c.colour, c.colour, c.colour}, c.roughness, c.metalness}, key),
                      {value, value, value}, 3e-3);
    }
}

// Seen straight on (the view along the normal gives the lobe no tangent), with the identity as
// its transform, the screen's rectangle lights the surface by its form factor: for a 1 x 1 square
// centred 2.5 units above, (4 / pi) X / sqrt(1 + X^2) atan(X / sqrt(1 + X^2)) with X = 0.2.
TEST(PartShading, TheAreaLightSeenStraightOnIsItsFormFactor) {
    const GpuContext ctx = t::make_context();
    const double x = 0.5 / 2.5;
    const double form_factor = 4 / PI * x / std::sqrt(1 + x * x) * std::atan(x / std::sqrt(1 + x * x));
    const double weight = 2.0;
    Lighting area;
    area.area = weight;
    const Rgba got = shade_standard(ctx, {{0.5, 0.5, 0.5}, 0.5, 0}, area);
    // Diffuse with the base colour, specular with f0 = 0.04 (an amplitude of (1, 0)).
    const double want = weight * form_factor * (0.5 + 0.04);
    EXPECT_NEAR(got.r, want, 5e-3 * want);
    EXPECT_NEAR(got.g, want, 5e-3 * want);
    EXPECT_NEAR(got.b, want, 5e-3 * want);
}

// A shell whose attenuation distance is zero (no thickness) with a clear attenuation colour has
// no absorption to speak of: it must still give a finite colour, not 0 / 0; beside it a shell of
// some thickness.
TEST(PartShading, AShellWithoutThicknessStaysFinite) {
    const GpuContext ctx = t::make_context();
    const Lighting studio{{0.4, 0.4, 0.4}, {0, 0, 1}, 1.0};
    for (auto adjust : {+[](PartInstance& p) {
                            p.attenuation = {1, 1, 1, 0};
                            p.surface = {1, 0, 0, 0};
                            p.shell = {0, 0, 0.2f, 1};
                        },
                        +[](PartInstance& p) {
                            p.attenuation = {0.8f, 0.9f, 1, 2};
                            p.surface = {1, 0.5f, 0, 0};
                            p.shell = {0, 0, 0.2f, 1};
                        }}) {
        const Rgba got = shade_standard(ctx, {{0.9, 0.9, 0.9}, 0.1, 0}, studio, "fragmentShell", adjust);
        EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b))
            << got.r << " " << got.g << " " << got.b;
        EXPECT_GT(got.g, 0.0f);
    }
}

}  // namespace
}  // namespace quorvanel::gpu
