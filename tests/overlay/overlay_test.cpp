/*
 * Tests the overlay's drawing core on a real GPU context. It covers how pushed primitives fall
 * into batches, rectangle snapping, hit testing, tab ordering, element creation, incremental
 * uploads and buffer growth. It also checks the pixels drawn for rectangles, blend modes, sRGB
 * targets and glyph coverage. begin_frame clears the frame's instances and batches, primitives
 * append to them, upload copies what changed to the GPU and records it in last_upload, and render
 * from the fixture draws the frame and reads it back. One context made in SetUpTestSuite serves
 * the whole suite.
 */
#include <korvanta/overlay/overlay.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "glyph_reference.h"
#include "overlay_fixture.h"
#include "../renderer/device_checks.h"

namespace korvanta {
namespace {

using testing::render;
using testing::viewport_of;

constexpr Color WHITE{1, 1, 1, 1};

class OverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ctx_ = new gpu::GpuContext(gpu::testing::make_context()); }
    static void TearDownTestSuite() {
        delete ctx_;
        ctx_ = nullptr;
    }
    static gpu::GpuContext* ctx_;
    const gpu::GpuContext& ctx() { return *ctx_; }
};
gpu::GpuContext* OverlayTest::ctx_ = nullptr;

TEST_F(OverlayTest, PrimitivesJoinTheLastBatchOnlyWithTheSameImageAndBlend) {
    Overlay o(ctx());
    // Two image slots give tinted_image the indices 0 and 1; only the batching is checked, nothing
    // is drawn.
    o.images.resize(2);
    struct Push {
        enum { Rect, Image0, Image1, Exclusion, Normal, Invisible } what;
    };
    using P = Push;
    // A batch ends when the image appears, changes or goes away, or when the blend differs at the
    // next visible push. A blend change with nothing pushed after it, or an invisible rect, starts
    // nothing.
    const struct {
        const char* name;
        std::vector<Push> pushes;
        std::vector<std::array<std::uint32_t, 4>> batches;  // has image, image, start, end
    } cases[] = {
        {"two rectangles", {{P::Rect}, {P::Rect}}, {{0, 0, 0, 2}}},
        {"an image between", {{P::Rect}, {P::Image0}, {P::Rect}},
         {{0, 0, 0, 1}, {1, 0, 1, 2}, {0, 0, 2, 3}}},
        {"the same image twice", {{P::Image0}, {P::Image0}}, {{1, 0, 0, 2}}},
        {"two images", {{P::Image0}, {P::Image1}}, {{1, 0, 0, 1}, {1, 1, 1, 2}}},
        {"a blend change", {{P::Rect}, {P::Exclusion}, {P::Rect}, {P::Normal}, {P::Rect}},
         {{0, 0, 0, 1}, {0, 0, 1, 2}, {0, 0, 2, 3}}},
        {"the same image across a blend change", {{P::Image0}, {P::Exclusion}, {P::Image0}},
         {{1, 0, 0, 1}, {1, 0, 1, 2}}},
        {"an invisible rectangle between", {{P::Rect}, {P::Invisible}, {P::Rect}},
         {{0, 0, 0, 2}}},
    };
    for (const auto& c : cases) {
        // begin_frame clears the batches, so one Overlay serves every case.
        o.begin_frame(0, 0, viewport_of(64, 64), false);
        for (const Push& p : c.pushes) {
            switch (p.what) {
            case P::Rect: o.rect(1, 1, 4, 4, WHITE); break;
            case P::Image0: o.tinted_image(0, {0, 0, 4, 4}, WHITE); break;
            case P::Image1: o.tinted_image(1, {0, 0, 4, 4}, WHITE); break;
            case P::Exclusion: o.blend = Blend::Exclusion; break;
            case P::Normal: o.blend = Blend::Normal; break;
            case P::Invisible: o.rect(1, 1, 4, 4, {1, 1, 1, 0}); break;
            }
        }
        ASSERT_EQ(o.batches.size(), c.batches.size()) << c.name;
        for (std::size_t i = 0; i < c.batches.size(); ++i) {
            const DrawBatch& b = o.batches[i];
            EXPECT_EQ((std::array<std::uint32_t, 4>{b.has_image, b.image, b.start, b.end}),
                      c.batches[i])
                << c.name << ", batch " << i;
        }
    }
}

TEST_F(OverlayTest, RectanglesSnapToWholePixelsUnlessBordered) {
    Overlay o(ctx());
    // Both edges round on their own, halves away from zero. At scale 2, 10.25 becomes 20.5 → 21
    // and its end 21.5 → 22, one pixel wide. x −2.5…−0.5 becomes −3…−1, and y −0.5…0.5 becomes
    // −1…1, a 2 × 2 rect.
    const struct {
        float x, y, w, h, scale, border;
        std::array<float, 4> pixels;
        float pixel_border;
    } cases[] = {
        {10.4f, 10.4f, 0.2f, 0.2f, 1, 0, {10, 10, 1, 1}, 0},
        {10.25f, 10.25f, 0.5f, 0.5f, 2, 0, {21, 21, 1, 1}, 0},
        {2.5f, 0.5f, 3, 3, 1, 0, {3, 1, 3, 3}, 0},       // halves away from zero
        {-2.5f, -0.5f, 2, 1, 1, 0, {-3, -1, 2, 2}, 0},
        {1.3f, 2.2f, 3, 4, 2, 1, {2.6f, 4.4f, 6, 8}, 2},  // bordered: not snapped, border scaled
    };
    for (const auto& c : cases) {
        o.begin_frame(0, 0, viewport_of(64, 64, c.scale), false);
        o.rect(c.x, c.y, c.w, c.h, WHITE, c.border);
        // begin_frame dropped the previous case's instance, so there is exactly one.
        ASSERT_EQ(o.instances.size(), 1u);
        const ChromeInstance& i = o.instances[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(i.rect[k], c.pixels[k]) << c.x << "," << c.y << " at " << c.scale;
        }
        EXPECT_FLOAT_EQ(i.shape[1], c.pixel_border);
        EXPECT_EQ(i.data[0], KIND_RECT);
    }
    // Nothing visible, nothing pushed.
    o.begin_frame(0, 0, viewport_of(64, 64), false);
    o.rect(0, 0, 0, 4, WHITE);
    o.rect(0, 0, 4, -1, WHITE);
    o.rect(0, 0, 4, 4, {1, 1, 1, 0});
    // With opacity 0, even an opaque white rect pushes nothing.
    o.opacity = 0;
    o.rect(0, 0, 4, 4, WHITE);
    EXPECT_TRUE(o.instances.empty());
    EXPECT_TRUE(o.batches.empty());
}

TEST(HitRegions, EdgesOverlapsAndDisabledRegions) {
    const std::vector<HitRegion> regions = {
        {.id = 1, .x = 10, .y = 10, .width = 20, .height = 10},
        {.id = 2, .x = 25, .y = 15, .width = 10, .height = 10},
        {.id = 3, .x = 0, .y = 0, .width = 100, .height = 100, .enabled = false},
    };
    const struct {
        float x, y;
        std::optional<std::int32_t> hit;
    } cases[] = {
        {10, 10, 1},             // left and top edges inside
        {29.99f, 19.99f, 2},     // both contain it: the later region wins
        {20, 19.99f, 1},
        {30, 12, std::nullopt},  // right edge outside
        {12, 20, std::nullopt},  // bottom edge outside
        {35, 20, std::nullopt},
        {50, 50, std::nullopt},  // only the disabled region covers it
    };
    for (const auto& c : cases) {
        // Boxes are half-open, [x, x + width) by [y, y + height), and disabled regions are
        // skipped.
        EXPECT_EQ(hit_test(regions, c.x, c.y), c.hit) << c.x << "," << c.y;
    }
}

TEST(TabOrder, PositiveIndicesFirstTheRestInTheirOwnOrder) {
    std::vector<std::int32_t> ids = {5, 3, 9, 1};
    sort_by_map_value(ids, {});
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 3, 9, 1}));
    ids = {5, 3, 9, 1, 7};
    // Ids with a positive value come first in value order: 1 (value 1), then 9 (value 2). 5, 3 and
    // 7 follow in their given order, whether they have no value, value 0 or value −1.
    sort_by_map_value(ids, {{9, 2}, {1, 1}, {3, 0}, {7, -1}});
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 9, 5, 3, 7}));
}

TEST_F(OverlayTest, ElementsAreMadeOnceWithTheCurveOfTheirTime) {
    Overlay o(ctx());
    // Mode 1 gives one easing curve and mode 0 another. second is the duration that new elements
    // take under reduced motion.
    o.motion = OverlayMotion{.mode = 1, .duration = 0.6f, .second = 0.01f};
    ElementState& a = o.element(7);
    EXPECT_EQ(a.animation.curve, (std::array<float, 4>{0.19f, 1, 0.22f, 1}));
    EXPECT_FLOAT_EQ(a.animation.duration, 0.6f);
    EXPECT_EQ(a.animation.value(100), 0);
    EXPECT_TRUE(a.active);
    o.motion.mode = 0;
    // element() returns the stored state for a known id, keeping its curve after the mode changes.
    // Only new ids take the current mode's curve.
    EXPECT_EQ(&o.element(7), &a);
    EXPECT_EQ(o.element(7).animation.curve, (std::array<float, 4>{0.19f, 1, 0.22f, 1}));
    EXPECT_EQ(o.element(8).animation.curve, (std::array<float, 4>{0.25f, 0.1f, 0.25f, 1}));
    o.motion.mode = 1;
    // reduced is true here, so a new element takes the 0.01 s duration.
    o.begin_frame(0, 0, viewport_of(8, 8), true);
    EXPECT_FLOAT_EQ(o.element(9).animation.duration, 0.01f);
}

// Three rectangles of different colours.
void three(Overlay& o, float middle_red = 1) {
    o.begin_frame(0, 0, viewport_of(64, 64), false);
    o.rect(0, 0, 4, 4, {0, 1, 0, 1});
    o.rect(8, 0, 4, 4, {middle_red, 0, 0, 1});
    o.rect(16, 0, 4, 4, {0, 0, 1, 1});
}

TEST_F(OverlayTest, OnlyTheInstancesThatDifferAreWritten) {
    Overlay o(ctx());
    three(o);
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.instance_first, 0u);
    EXPECT_EQ(o.last_upload.instance_end, 3u);
    EXPECT_EQ(o.last_upload.writes, 2u);  // the globals and the instances

    three(o);
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.writes, 0u) << "an unchanged frame writes nothing";

    // Only instance 1 differs from the last upload, so one write covers [1, 2) and the globals are
    // left alone.
    three(o, 0.5f);
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.instance_first, 1u);
    EXPECT_EQ(o.last_upload.instance_end, 2u);
    EXPECT_EQ(o.last_upload.writes, 1u);

    three(o);  // back to the first frame: the middle one again
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.instance_first, 1u);
    EXPECT_EQ(o.last_upload.instance_end, 2u);

    three(o);
    o.instances.pop_back();  // one fewer: nothing beyond the first difference
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.writes, 0u);

    // The previous upload held only two instances, so the third counts as new even though it
    // equals the one before.
    three(o);  // one more again: only the new last one
    o.upload(ctx());
    EXPECT_EQ(o.last_upload.instance_first, 2u);
    EXPECT_EQ(o.last_upload.instance_end, 3u);

    // A new size rewrites the globals only.
    o.begin_frame(0, 0, viewport_of(32, 32), false);
    o.rect(0, 0, 4, 4, {0, 1, 0, 1});
    o.rect(8, 0, 4, 4, {1, 0, 0, 1});
    o.rect(16, 0, 4, 4, {0, 0, 1, 1});
    o.upload(ctx());
    // The instances equal the last frame's, so the single write is the globals, whose viewport
    // changed to 32 × 32.
    EXPECT_EQ(o.last_upload.writes, 1u);
}

TEST_F(OverlayTest, BuffersGrowToThePowerOfTwoAbove) {
    Overlay o(ctx());
    o.begin_frame(0, 0, viewport_of(64, 64), false);
    for (int i = 0; i < 256; ++i) {
        o.rect(static_cast<float>(i % 64), static_cast<float>(i / 64), 1, 1, WHITE);
    }
    o.upload(ctx());
    // 256 rects fill a 256-instance buffer exactly; the 257th grows it to 512.
    EXPECT_EQ(o.instance_capacity, 256u);
    o.rect(0, 10, 1, 1, WHITE);
    o.upload(ctx());
    EXPECT_EQ(o.instance_capacity, 512u);
    EXPECT_EQ(o.last_upload.instance_first, 0u) << "a new buffer is written whole";
    EXPECT_EQ(o.last_upload.instance_end, 257u);

    // 16385 words pass 16384 and grow band_words to 32768. curve_texels gets nothing added and
    // reports 4096.
    o.band_words.items.resize(16385, 0);
    o.upload(ctx());
    EXPECT_EQ(o.band_words.capacity, 32768u);
    EXPECT_EQ(o.band_words.uploaded, 16385u);
    EXPECT_EQ(o.curve_texels.capacity, 4096u);
    // uploaded counts the items on the GPU, so an append after a full upload writes only the tail.
    o.band_words.items.push_back(0);
    o.upload(ctx());
    EXPECT_EQ(o.band_words.uploaded, 16386u);
    EXPECT_EQ(o.last_upload.writes, 1u) << "only the appended word";
    // The rebuilt globals group draws without a validation error.
    wgpuDevicePushErrorScope(ctx().device.get(), WGPUErrorFilter_Validation);
    const auto pixels = render(ctx(), o, 64, 64);
    // pop_validation gives the scope's error message, empty when there was none.
    EXPECT_EQ(quorvanel::gpu::testing::pop_validation(ctx()), "");
    (void)pixels;
}

// Alpha is byte 3 in both BGRA and RGBA.
std::uint8_t alpha_at(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t x,
                      std::uint32_t y) {
    return px[(std::size_t{y} * w + x) * 4 + 3];
}

TEST_F(OverlayTest, SnappedRectanglesCoverWholePixelsAndBordersOnlyTheirRing) {
    Overlay o(ctx());
    o.begin_frame(0, 0, viewport_of(48, 32), false);
    o.rect(2.3f, 3.4f, 10, 6, WHITE);       // snaps to (2, 3)..(12, 9)
    o.rect(20, 4, 20, 20, WHITE, 2);        // a ring 2 pixels wide
    const auto px = render(ctx(), o, 48, 32);
    testing::write_png("overlay_rectangles.png", px, 48, 32);
    // Scans only the first rect's neighbourhood, 16 × 12, which stays clear of the ring at x ≥ 20.
    for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 3 && y < 9;
            EXPECT_EQ(alpha_at(px, 48, x, y), inside ? 255 : 0) << x << "," << y;
        }
    }
    for (std::uint32_t y = 4; y < 24; ++y) {
        for (std::uint32_t x = 20; x < 40; ++x) {
            // The ring covers columns 20–21 and 38–39 and rows 4–5 and 22–23; the inside, 22…37 ×
            // 6…21, stays empty.
            const bool ring = x < 22 || x >= 38 || y < 6 || y >= 22;
            EXPECT_EQ(alpha_at(px, 48, x, y), ring ? 255 : 0) << x << "," << y;
        }
    }
}

TEST_F(OverlayTest, DifferenceWithoutBackdropDrawsExclusionAndSaysSoOnce) {
    // All three pipelines, their layouts and the module build cleanly.
    wgpuDevicePushErrorScope(ctx().device.get(), WGPUErrorFilter_Validation);
    // Constructing the overlay builds its pipelines, so a validation error in them would show in
    // this scope.
    Overlay o(ctx());
    EXPECT_EQ(quorvanel::gpu::testing::pop_validation(ctx()), "");
    std::vector<std::uint8_t> px;
    ::testing::internal::CaptureStderr();
    // Three frames but one expected stderr line: the fallback is announced only once.
    for (int frame = 0; frame < 3; ++frame) {
        o.begin_frame(0, 0, viewport_of(8, 8), false);
        o.blend = Blend::Difference;
        o.rect(0, 0, 4, 8, WHITE);
        o.blend = Blend::Normal;
        // The right half shows that Normal blending after the fallback still does source-over.
        o.rect(4, 0, 4, 8, {0, 0, 0, 0.5f});
        px = render(ctx(), o, 8, 8, {0.25, 0.25, 0.25, 1});
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "[korvanta-native] Blend::Difference needs overlay.set_backdrop(…): drawing "
        "Blend::Exclusion until it has one\n";
    EXPECT_EQ(err, line);
    // Exclusion of white over 0.25: 1·(1 − 0.25) + 0.25·(1 − 1) = 0.75.
    EXPECT_NEAR(px[(2 * 8 + 1) * 4 + 0], 191, 1);
    // Half-transparent black over 0.25 with source-over: 0.125.
    EXPECT_NEAR(px[(2 * 8 + 6) * 4 + 0], 32, 1);
}

TEST(OverlayOutput, AnSrgbTargetGetsTheColourLinearisedBeforeBlending) {
    // Half-transparent mid grey over black: 0.5 · 0.5 = 0.25 (64) on a linear target; on an sRGB
    // target the blend runs on linear(0.5) = 0.2140 → 0.1070, which stores as sRGB 0.3613 (92).
    const struct {
        bool linear;
        int expected;
    } cases[] = {{true, 64}, {false, 92}};
    for (const auto& c : cases) {
        // true asks for a linear target format and false for an sRGB one; the assert confirms
        // which one was made.
        const gpu::GpuContext ctx = gpu::testing::make_context(c.linear);
        ASSERT_EQ(gpu::is_srgb(ctx.format), !c.linear);
        Overlay o(ctx);
        o.begin_frame(0, 0, viewport_of(4, 4), false);
        o.rect(0, 0, 4, 4, {0.5f, 0.5f, 0.5f, 0.5f});
        const auto px = render(ctx, o, 4, 4, {0, 0, 0, 1});
        // Grey makes every channel equal, and byte 1 is green in both BGRA and RGBA.
        EXPECT_NEAR(px[(1 * 4 + 1) * 4 + 1], c.expected, 1) << (c.linear ? "linear" : "sRGB");
    }
}

// A square outline from (0.1, 0.1) to (0.9, 0.9) em: four straight curves in one band per axis,
// each band sorted by the far extent of its curves.
std::uint32_t append_square(Overlay& o) {
    // location is the index of the glyph's first band word, which data[1] of the instance points
    // at. base offsets the curve indices into curve_texels.
    const std::uint32_t location = static_cast<std::uint32_t>(o.band_words.items.size());
    const auto base = static_cast<std::uint32_t>(o.curve_texels.items.size());
    // The fifth texel only carries the last curve's end point. Each curve takes its start and
    // control from its own texel and its end from the first two floats of the next one.
    const float a = 0.1f;
    const float b = 0.9f;
    // P0 (a,a) → (b,a) → (b,b) → (a,b) → (a,a), lines as quadratics with control = end.
    const std::array<std::array<float, 4>, 5> texels = {{
        {a, a, b, a}, {b, a, b, b}, {b, b, a, b}, {a, b, a, a}, {a, a, 0, 0}}};
    // Horizontal band: the right edge (texel 1) before the left (texel 3); vertical band: the
    // top (texel 2) before the bottom (texel 0).
    const std::uint32_t words[] = {2, 4, 2, 6, base + 1, base + 3, base + 2, base + 0};
    o.band_words.items.insert(o.band_words.items.end(), std::begin(words), std::end(words));
    o.curve_texels.items.insert(o.curve_texels.items.end(), texels.begin(), texels.end());
    return location;
}

// A glyph instance of the box (0.1..0.9 em) at pen (pen_x, baseline) in pixels, `ppem` pixels
// per em, grown by a pixel on each side.
void push_glyph(Overlay& o, std::uint32_t location, float pen_x, float baseline, float ppem) {
    // e is one pixel in ems, so the uv box grows by a pixel just as rect does.
    const float e = 1 / ppem;
    const float lo = 0.1f;
    const float hi = 0.9f;
    o.extend_batch(std::nullopt);
    // v runs from hi + e at the top to lo − e at the bottom because em y points up and pixel y
    // down. bands maps ems to band space as (em − 0.1)/0.8.
    o.instances.push_back(ChromeInstance{
        .rect = {pen_x + lo * ppem - 1, baseline - hi * ppem - 1, (hi - lo) * ppem + 2,
                 (hi - lo) * ppem + 2},
        .uv = {lo - e, hi + e, hi + e, lo - e},
        .color = {1, 1, 1, 1},
        .bands = {1 / (hi - lo), 1 / (hi - lo), -lo / (hi - lo), -lo / (hi - lo)},
        .data = {KIND_GLYPH, location, 0, 0},
        .shape = {0, 0, 0, 0}});
}

TEST_F(OverlayTest, GlyphCoverageOnTheDeviceMatchesTheReference) {
    Overlay o(ctx());
    o.begin_frame(0, 0, viewport_of(96, 48), false);
    const std::uint32_t location = append_square(o);
    push_glyph(o, location, 2.0f, 40.0f, 37.3f);   // edges between pixel centres
    // A second size, and a pen at 48.6 that puts the left edge off the pixel grid.
    push_glyph(o, location, 48.6f, 44.0f, 40.0f);
    const auto px = render(ctx(), o, 96, 48);
    testing::write_png("overlay_square_glyphs.png", px, 96, 48);
    int worst = 0;
    int partial = 0;
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 96; ++x) {
            float expected = 0;
            for (const ChromeInstance& g : o.instances) {
                if (x + 0.5f >= g.rect[0] && x + 0.5f < g.rect[0] + g.rect[2] &&
                    y + 0.5f >= g.rect[1] && y + 0.5f < g.rect[1] + g.rect[3]) {
                    // A later glyph overwrites an earlier one, as in draw order; the two boxes
                    // here don't overlap.
                    expected = testing::reference_coverage(o, g, x, y);
                }
            }
            // The target stores coverage as alpha, rounded to 8 bits.
            const int want = static_cast<int>(std::lround(expected * 255));
            const int got = alpha_at(px, 96, x, y);
            worst = std::max(worst, std::abs(got - want));
            partial += (want > 0 && want < 255) ? 1 : 0;
            EXPECT_LE(std::abs(got - want), 1) << x << "," << y;
        }
    }
    EXPECT_GT(partial, 20) << "the edges are anti-aliased";
    // The square's inside is fully covered, outside the box nothing.
    EXPECT_EQ(alpha_at(px, 96, 20, 22), 255);
    EXPECT_EQ(alpha_at(px, 96, 1, 1), 0);
    RecordProperty("worst_difference", worst);
}

}  // namespace
}  // namespace korvanta
