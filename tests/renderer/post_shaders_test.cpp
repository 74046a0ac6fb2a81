// The YUV conversion and the finish pass, rendered through the real modules and compared with
// CPU versions written from their definitions.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/scene_uniforms.h"
#include "shader_probe.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::Rgba;

using Vec3 = std::array<double, 3>;

// Clamps to [0, 1]; for example saturate(1.3) gives 1 and saturate(-0.2) gives 0, which is how the
// reference values below are cut to the displayable range.
double saturate(double x) {
    return std::min(std::max(x, 0.0), 1.0);
}

// The conversion as the video standards define it, in double.
Vec3 yuv_to_rgb(int y8, int u8, int v8, bool bt601, bool full) {
    // Bytes are divided by 255, the same value a UNorm texture sample returns for them. The
    // shader's input and this reference therefore start from the same numbers.
    const double Y = y8 / 255.0, U = u8 / 255.0, V = v8 / 255.0;
    double y, u, v;
    // At full range, chroma is only recentred on 128/255. At limited range, luma 16..235 is
    // stretched over 219 steps and chroma over 224. For example, y8 = 235 gives (235 - 16) / 219 =
    // 1.0, and y8 = 255 gives about 1.09, which saturate later cuts back.
    if (full) {
        y = Y;
        u = U - 128.0 / 255.0;
        v = V - 128.0 / 255.0;
    } else {
        y = (Y - 16.0 / 255.0) * 255.0 / 219.0;
        u = (U - 128.0 / 255.0) * 255.0 / 224.0;
        v = (V - 128.0 / 255.0) * 255.0 / 224.0;
    }
    // BT.601 luma weights when bt601 is set, BT.709 weights otherwise; green's weight is whatever
    // is left over.
    const double kr = bt601 ? 0.299 : 0.2126;
    const double kb = bt601 ? 0.114 : 0.0722;
    const double kg = 1.0 - kr - kb;
    // From the luma weights: R = y + 2(1 - kr) v, B = y + 2(1 - kb) u, G from the luma equation.
    const double r = y + 2.0 * (1.0 - kr) * v;
    const double b = y + 2.0 * (1.0 - kb) * u;
    // Green is solved from y = kr R + kg G + kb B. For neutral grey (y = 0.5, u = v = 0), r = b =
    // 0.5 and g = (0.5 - 0.299·0.5 - 0.114·0.5) / 0.587 = 0.5.
    const double g = (y - kr * r - kb * b) / kg;
    // The expected colour is clipped, so the samples past the legal range are checked against
    // their clipped result.
    return {saturate(r), saturate(g), saturate(b)};
}

// One sample as 8-bit luma and the two chroma bytes.
struct Yuv {
    std::uint8_t y, u, v;
};

TEST(VideoConversion, MatchesTheStandardsAtBothRanges) {
    const GpuContext ctx = t::make_context();
    // Black, white and the limits at both ranges, primaries, a skin tone and values past the
    // legal range that must clip.
    const std::vector<Yuv> samples = {
        {16, 128, 128}, {235, 128, 128}, {0, 128, 128},  {255, 128, 128}, {81, 90, 240},
        {145, 54, 34},  {41, 240, 110},  {180, 110, 160}, {126, 128, 128}, {250, 16, 240},
        {5, 240, 16},   {100, 0, 255},
    };
    const auto n = static_cast<std::uint32_t>(samples.size());
    // Luma holds one byte per sample. Chroma interleaves u and v, two bytes per texel, which is
    // the RG8Unorm layout the chroma texture is made with.
    std::vector<std::uint8_t> luma, chroma;
    for (const Yuv& s : samples) {
        luma.push_back(s.y);
        chroma.push_back(s.u);
        chroma.push_back(s.v);
    }
    // Both maps are n texels wide and one high, so each sample occupies its own texel at the same
    // index.
    const GpuTexture luma_map = t::make_texture(ctx, n, 1, WGPUTextureFormat_R8Unorm);
    const GpuTexture chroma_map = t::make_texture(ctx, n, 1, WGPUTextureFormat_RG8Unorm);
    t::upload(ctx, luma_map.get(), n, 1, 1, luma.data());
    t::upload(ctx, chroma_map.get(), n, 1, 2, chroma.data());
    const GpuTextureView luma_view(wgpuTextureCreateView(luma_map.get(), nullptr));
    const GpuTextureView chroma_view(wgpuTextureCreateView(chroma_map.get(), nullptr));

    struct Case {
        std::uint8_t matrix, full_range;
        bool bt601;
    };
    // An unspecified matrix (2) converts as BT.709.
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, false}, {2, 0, false},
                          {2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "matrix " << int(c.matrix) << " full " << int(c.full_range));
        // The uniform is built by the same host function the renderer's record comes from, so a
        // wrong code mapping shows up here as a colour mismatch.
        const uniforms::Conversion conversion = uniforms::conversion_of(c.matrix, c.full_range);
        const GpuBuffer buffer = testing::uniform_buffer(ctx, &conversion, sizeof conversion);
        std::string error;
        // The kind list is the one the pipeline test gives the "video" layout. Resources follow in
        // binding order: the conversion buffer, luma view, chroma view and linear sampler. Output
        // pixel i is then compared with sample i.
        const auto out = testing::probe(
            ctx,
            {.module = "video", .vertex = "vertex_fullscreen", .fragment = "fragment",
             .groups = {{{6, 1, 1, 4},
                         {buffer.get(), luma_view.get(), chroma_view.get(), ctx.linear.get()}}},
             .width = n},
            &error);
        // An empty error string means the module compiled and the draw ran without a reported
        // error.
        EXPECT_EQ(error, "");
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vec3 want = yuv_to_rgb(samples[i].y, samples[i].u, samples[i].v, c.bt601,
                                         c.full_range != 0);
            const float got[] = {out[i].r, out[i].g, out[i].b};
            for (int k = 0; k < 3; ++k) {
                // The tolerance is an absolute 2e-3 plus 0.1% of the expected value; for want =
                // 1.0 that allows 3e-3.
                EXPECT_NEAR(got[k], want[k], 2e-3 + want[k] * 1e-3)
                    << "sample " << i << " channel " << k;
            }
            // The conversion must write opaque alpha exactly.
            EXPECT_EQ(out[i].a, 1.0f);
        }
    }
}

// ---- The finish pass -----------------------------------------------------------------------

using Mat3 = std::array<Vec3, 3>;  // columns

// Multiplies a column-major matrix by a vector. out[r] sums m[c][r]·v[c] over the columns c, so
// column c is scaled by component c.
Vec3 mul(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            out[r] += m[c][r] * v[c];
        }
    }
    return out;
}

// The reference tone map, in order: m1, then inset; a log2 encoding; a polynomial curve; outset; a
// 2.2 power back to linear; m2; and a final clamp. Each step works per channel except the matrix
// products.
Vec3 agx(Vec3 c) {
    const Mat3 m1 = {{{0.6274, 0.0691, 0.0164}, {0.3293, 0.9195, 0.0880}, {0.0433, 0.0113, 0.8956}}};
    const Mat3 m2 = {
        {{1.6605, -0.1246, -0.0182}, {-0.5876, 1.1329, -0.1006}, {-0.0728, -0.0083, 1.1187}}};
    const Mat3 inset = {{{0.856627153315983, 0.137318972929847, 0.11189821299995},
                         {0.0951212405381588, 0.761241990602591, 0.0767994186031903},
                         {0.0482516061458583, 0.101439036467562, 0.811302368396859}}};
    const Mat3 outset = {{{1.1271005818144368, -0.1413297634984383, -0.14132976349843826},
                          {-0.11060664309660323, 1.157823702216272, -0.11060664309660294},
                          {-0.016493938717834573, -0.016493938717834257, 1.2519364065950405}}};
    Vec3 x = mul(inset, mul(m1, c));
    for (double& v : x) {
        // The 1e-10 floor keeps log2 away from zero and negative input. The 16.5 stops from
        // -12.47393 to 4.026069 are mapped onto [0, 1]. For example, 0.18 gives (-2.474 + 12.474)
        // / 16.5 ≈ 0.606.
        v = saturate((std::log2(std::max(v, 1e-10)) + 12.47393) / (4.026069 + 12.47393));
        v = 15.5 * std::pow(v, 6) - 40.14 * std::pow(v, 5) + 31.96 * std::pow(v, 4) -
            6.868 * std::pow(v, 3) + 0.4298 * v * v + 0.1191 * v - 0.00232;
    }
    x = mul(outset, x);
    for (double& v : x) {
        // The max with 0 comes before the power because outset can produce negatives, and pow of a
        // negative base with 2.2 gives NaN.
        v = std::pow(std::max(v, 0.0), 2.2);
    }
    x = mul(m2, x);
    for (double& v : x) {
        v = saturate(v);
    }
    return x;
}

// The finish pass in focus, without grain: tone map, encoding, grade and vignette.
Vec3 finish_in_focus(Vec3 c, double u, double v) {
    for (double& x : c) {
        x *= 0.95;
    }
    c = agx(c);
    for (double& x : c) {
        // The sRGB encoding curve: linear below 0.0031308, and otherwise a power of 0.41666 (about
        // 1/2.4) with offset.
        x = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.41666) - 0.055;
    }
    // Saturation pushes each channel away from the BT.709 luma of the encoded colour. Contrast
    // then scales about 0.5 and clamps. For example, x = 0.8 with grey 0.5 gives 0.854, and then
    // 0.354·1.14 + 0.5 ≈ 0.904.
    const double grey = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    for (double& x : c) {
        x = grey + (x - grey) * 1.18;
        x = saturate((x - 0.5) * 1.14 + 0.5);
    }
    // u and v are pixel-centre coordinates in [0, 1], and the darkening grows with squared
    // distance from the centre. At the centre the factor is 1; at a corner the squared distance is
    // 0.5, giving 1 - 0.35 = 0.65.
    const double ox = u - 0.5, oy = v - 0.5;
    for (double& x : c) {
        x *= 1.0 - 0.35 * (ox * ox + oy * oy) * 2.0;
    }
    return c;
}

// BT.709 luma of a finished colour, used only to pick the grain allowance.
double luma(const Vec3& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// Every pixel sits at the focus distance (depth 1 is the far plane, and the focus is put there),
// so no tap is taken and each pixel is its own colour through the colour pipeline.
TEST(FinishPass, ToneMapsAndGradesKnownColoursAtTheFocusDistance) {
    const GpuContext ctx = t::make_context();
    constexpr std::uint32_t W = 128, H = 8;
    std::vector<Rgba> input(W * H);
    // Rows: grey, warm, cool, saturated red, green, blue, a near-black ramp and a bright ramp;
    // along x the exposure runs from 2^-10 to 2^8.
    const Vec3 hues[] = {{1, 1, 1}, {1, 0.6, 0.3}, {0.2, 0.5, 1}, {1, 0, 0},
                         {0, 1, 0}, {0, 0, 1},     {0.03, 0.02, 0.01}, {40, 30, 20}};
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            // Exposure doubles along x: column 0 gets 2^-10 and column W - 1 = 127 gets 2^(-10 +
            // 18) = 2^8, times the row's hue.
            const double exposure = std::exp2(-10.0 + 18.0 * x / (W - 1));
            const Vec3& h = hues[y];
            input[y * W + x] = {float(h[0] * exposure), float(h[1] * exposure),
                                float(h[2] * exposure), 1.0f};
        }
    }
    // Overwriting the first pixel adds an exact zero input, which reaches the log2 floor in the
    // reference.
    input[0] = {0, 0, 0, 1};  // pure black
    const GpuTexture colour = testing::half_texture(ctx, W, H, input);
    const GpuTextureView colour_view(wgpuTextureCreateView(colour.get(), nullptr));
    const GpuTexture depth = testing::depth_texture(ctx, W, H, 1.0f);
    const GpuTextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));

    // The reference has no grain, so the same image is checked without grain and with it. The
    // grain amount then widens the tolerance.
    for (const float grain : {0.0f, 0.018f}) {
        SCOPED_TRACE(::testing::Message() << "grain " << grain);
        // The rows are lens, clip, grade and resolution. The lens focus 20 equals the second clip
        // value. The third grade value is the grain amount, and the third resolution value is the
        // 0.35 vignette.
        const uniforms::Finish finish{{20.0f, 0.0012f, 0.004f, 0.0f},
                                      {0.1f, 20.0f, float(W) / H, 0.95f},
                                      {1.14f, 1.18f, grain, 1.0f},
                                      {float(W), float(H), 0.35f, 0.0f}};
        const GpuBuffer buffer = testing::uniform_buffer(ctx, &finish, sizeof finish);
        std::string error;
        // The kind list matches the "finish" layout in the pipeline test. The resources are the
        // Finish buffer, colour view, depth view and linear sampler, in binding order.
        const auto out = testing::probe(
            ctx,
            {.module = "finish", .vertex = "vertexMain", .fragment = "fragmentMain",
             .groups = {{{6, 1, 0, 4},
                         {buffer.get(), colour_view.get(), depth_view.get(), ctx.linear.get()}}},
             .width = W, .height = H},
            &error);
        EXPECT_EQ(error, "");
        // largest_grain keeps the biggest deviation seen, so the grain run can show that grain was
        // actually added.
        double largest_grain = 0;
        // Every mismatch is counted, but only the first nine are reported, which keeps a broken
        // pass from flooding the log.
        int failures = 0;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                const Rgba& in = input[y * W + x];
                // The vignette reference is evaluated at the pixel centre, (x + 0.5) / W, the same
                // point the pass samples.
                const Vec3 want = finish_in_focus({in.r, in.g, in.b}, (x + 0.5) / W, (y + 0.5) / H);
                const Rgba& o = out[y * W + x];
                const double got[] = {o.r, o.g, o.b};
                // The grain moves all three channels by one offset, at most its amount (half of
                // it on bright pixels).
                const double allowed = grain * (luma(want) >= 0.9 ? 0.5 : 1.0) + 3e-3;
                for (int k = 0; k < 3; ++k) {
                    const double d = got[k] - want[k];
                    largest_grain = std::max(largest_grain, std::abs(d));
                    if (std::abs(d) > allowed && ++failures < 10) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": "
                                      << got[k] << " against " << want[k];
                    }
                }
                if (grain > 0) {
                    // A single grain offset moves red and blue alike, so their deviations must
                    // agree to within 3e-3.
                    EXPECT_NEAR(got[0] - want[0], got[2] - want[2], 3e-3);
                }
            }
        }
        if (grain > 0) {
            // If no deviation reaches half the grain amount, the grain was not applied.
            EXPECT_GT(largest_grain, grain * 0.5) << "no grain";
        }
        testing::write_png(grain > 0 ? "finish-grain" : "finish", W, H, out);
    }
    testing::write_png("finish-input", W, H, input, true);
}

// Out of focus (the focus 10 units in front of the far plane that every pixel shows), the spiral's
// taps soften alternating columns and leave a flat colour as it is.
TEST(FinishPass, OutOfFocusSoftensDetailAndKeepsFlatColour) {
    const GpuContext ctx = t::make_context();
    // Columns alternate colour, and the contrast check skips 100 columns at each side. The width
    // leaves a wide middle strip for the blur to act on.
    constexpr std::uint32_t W = 1024, H = 8;  // wide enough for a blur of over a pixel
    std::vector<Rgba> flat(W * H, Rgba{0.18f, 0.12f, 0.08f, 1});
    std::vector<Rgba> stripes(W * H);
    for (std::uint32_t i = 0; i < W * H; ++i) {
        // Even columns are white and odd columns black, so in focus each neighbouring pair differs
        // by the full graded swing.
        stripes[i] = (i % W) % 2 == 0 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    }
    const GpuTexture depth = testing::depth_texture(ctx, W, H, 1.0f);
    const GpuTextureView depth_view(wgpuTextureCreateView(depth.get(), nullptr));
    // Renders the finish pass of the given colours with focus as the first lens value. Grain and
    // vignette are zero, so only colour and blur shape the result.
    auto finish_of = [&](const std::vector<Rgba>& input, float focus) {
        const GpuTexture colour = testing::half_texture(ctx, W, H, input);
        const GpuTextureView colour_view(wgpuTextureCreateView(colour.get(), nullptr));
        const uniforms::Finish finish{{focus, 0.0012f, 0.004f, 0.0f},
                                      {0.1f, 20.0f, float(W) / H, 0.95f},
                                      {1.14f, 1.18f, 0.0f, 1.0f},
                                      {float(W), float(H), 0.0f, 0.0f}};  // no vignette
        const GpuBuffer buffer = testing::uniform_buffer(ctx, &finish, sizeof finish);
        std::string error;
        auto out = testing::probe(
            ctx,
            {.module = "finish", .vertex = "vertexMain", .fragment = "fragmentMain",
             .groups = {{{6, 1, 0, 4},
                         {buffer.get(), colour_view.get(), depth_view.get(), ctx.linear.get()}}},
             .width = W, .height = H},
            &error);
        EXPECT_EQ(error, "");
        return out;
    };
    // With the vignette at zero the pass does not darken. The reference still applies one, but at
    // (0.5, 0.5) its factor is exactly 1, so the two agree.
    const Vec3 flat_want = finish_in_focus({0.18, 0.12, 0.08}, 0.5, 0.5);
    const auto blurred_flat = finish_of(flat, 10.0f);
    // Every 37th column of row 3 is checked. Blurring a flat colour must leave it at its in-focus
    // value.
    for (std::uint32_t x = 0; x < W; x += 37) {
        const Rgba& o = blurred_flat[3 * W + x];
        EXPECT_NEAR(o.r, flat_want[0], 3e-3) << x;
        EXPECT_NEAR(o.g, flat_want[1], 3e-3) << x;
        EXPECT_NEAR(o.b, flat_want[2], 3e-3) << x;
    }
    // Contrast between neighbouring columns, in focus and out of it.
    auto contrast = [&](const std::vector<Rgba>& out) {
        double sum = 0;
        // Averages the absolute green step between neighbours across columns 100..W - 101. That is
        // W - 200 pairs, away from the edges where taps fall outside the image.
        for (std::uint32_t x = 100; x < W - 100; ++x) {
            sum += std::abs(out[3 * W + x].g - out[3 * W + x + 1].g);
        }
        return sum / (W - 200);
    };
    // Focus 20 sits on the far plane every pixel shows and gives the sharp reference; focus 10
    // blurs. The soft result must lose more than half the sharp contrast.
    const double sharp = contrast(finish_of(stripes, 20.0f));
    const double soft = contrast(finish_of(stripes, 10.0f));
    EXPECT_GT(sharp, 0.8);
    EXPECT_LT(soft, 0.5 * sharp);
}

}  // namespace
}  // namespace quorvanel::gpu
