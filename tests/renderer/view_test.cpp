#include "gpu/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "view_fixture.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::frame_size;
using testing::pop_validation;
using testing::read_hdr;
using testing::SceneSetup;

GpuContext& context() {
    static GpuContext ctx = t::make_context();
    return ctx;
}

// One frame of the scene at time `frames` / 60 into `target`, submitted and waited for.
void render_frames(View& view, SceneSetup& s, int frames, WGPUTextureView target = nullptr) {
    GpuContext& ctx = context();
    for (int i = 0; i < frames; ++i) {
        const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
        s.screen.history_clock += 1.0 / 60;
        s.screen.screen_clock += 1.0 / 60;
        FrameInput input{s.camera, s.scene, s.screen, s.tower, 1.0 / 60};
        view.render(ctx.device.get(), ctx.queue.get(), encoder.get(), input);
        if (target != nullptr) {
            view.finish(encoder.get(), target);
        }
        t::submit(ctx, encoder.get());
    }
    ctx.wait_idle();
}

// Finite, within the light clamp, and with both signs of variation somewhere.
void expect_lit(const std::vector<float>& rgba, std::string_view label, bool varied = true) {
    std::size_t bad = 0;
    for (float v : rgba) {
        bad += !(std::isfinite(v) && v >= 0.0f && v <= 16384.0f);
    }
    EXPECT_EQ(bad, 0u) << label;
    if (varied) {
        std::set<std::array<float, 3>> colours;
        for (std::size_t i = 0; i + 3 < rgba.size() && colours.size() < 16; i += 4 * 7) {
            colours.insert({rgba[i], rgba[i + 1], rgba[i + 2]});
        }
        EXPECT_GT(colours.size(), 8u) << label << " is nearly uniform";
    }
}

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setup_ = new SceneSetup();
        view_ = new View(context(), setup_->scene);
    }
    static void TearDownTestSuite() {
        delete view_;
        delete setup_;
    }
    static SceneSetup* setup_;
    static View* view_;
};
SceneSetup* ViewTest::setup_ = nullptr;
View* ViewTest::view_ = nullptr;

TEST(ViewConstruction, RecordsNothingBeforeTheFirstResize) {
    GpuContext& ctx = context();
    SceneSetup s;
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    View view(ctx, s.scene);
    EXPECT_EQ(wgpuBufferGetSize(view.parts().instance_buffer()), 24u * 9u * 256u);
    EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(view.target("screen history")), 48u);
    EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("screen history")), 9u);
    EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("screen video")), 10u);
    EXPECT_FALSE(view.sizes().has_value());
    const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
    FrameInput input{s.camera, s.scene, s.screen, s.tower, 0.5};
    view.render(ctx.device.get(), ctx.queue.get(), encoder.get(), input);
    view.finish(encoder.get(), nullptr);
    t::submit(ctx, encoder.get());
    ctx.wait_idle();
    EXPECT_EQ(view.total_time(), 0.0);
    for (const InstanceRange& r : view.parts().instance_ranges()) {
        EXPECT_EQ(r.count, 0u);
    }
    EXPECT_EQ(view.target("scene"), nullptr);
    EXPECT_EQ(view.target("reflection"), nullptr);
    EXPECT_FALSE(view.has_upscale());
    EXPECT_EQ(pop_validation(ctx), "");
}

TEST_F(ViewTest, ResizeMakesTheTargetsForEachSizeAndRebuildsOnlyWhatChanged) {
    GpuContext& ctx = context();
    View& view = *view_;
    SceneSetup& s = *setup_;
    struct Row {
        float w, h, frame_scale, render_scale;
        TargetSizes want;
        bool upscale;
        // Which groups this step rebuilds: half-size, clouds, scene-size.
        bool half, clouds, scene;
        double fov;
        bool render;  // small enough to draw a frame at
    };
    const Row rows[] = {
        {1440, 900, 2, 2.0f, {2880, 1800, 720, 450, 1440, 900}, false, true, true, true, 22, false},
        {1440, 900, 2, 2.0f, {2880, 1800, 720, 450, 1440, 900}, false, false, false, false, 22,
         false},
        {1440, 900, 2, 1.75f, {2520, 1575, 720, 450, 1260, 788}, true, false, false, true, 22,
         false},
        {1440, 900, 2, 2.0f, {2880, 1800, 720, 450, 1440, 900}, false, false, false, true, 22,
         false},
        {1, 1, 1, 1.0f, {1, 1, 1, 1, 1, 1}, false, true, true, true, 22, true},
        {333, 217, 1, 1.0f, {333, 217, 167, 109, 167, 109}, false, true, true, true, 22, true},
        {333, 217, 1, 1.5f, {500, 326, 167, 109, 250, 163}, true, false, false, true, 22, true},
        {300, 640, 1, 1.0f, {300, 640, 150, 320, 150, 320}, false, true, true, true, 34, true},
        {500, 500, 1, 1.0f, {500, 500, 250, 250, 250, 250}, false, true, true, true, 22, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " at " << row.render_scale);
        const View::Builds before = view.builds();
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        view.resize(ctx, frame_size(row.w, row.h, row.frame_scale), row.render_scale, s.camera);
        if (row.render) {
            render_frames(view, s, 1);
        }
        EXPECT_EQ(pop_validation(ctx), "");
        const View::Builds after = view.builds();
        EXPECT_EQ(after.half - before.half, row.half ? 1u : 0u);
        EXPECT_EQ(after.clouds - before.clouds, row.clouds ? 1u : 0u);
        EXPECT_EQ(after.scene - before.scene, row.scene ? 1u : 0u);
        const TargetSizes got = *view.sizes();
        EXPECT_EQ(got.scene_width, row.want.scene_width);
        EXPECT_EQ(got.scene_height, row.want.scene_height);
        EXPECT_EQ(got.half_width, row.want.half_width);
        EXPECT_EQ(got.half_height, row.want.half_height);
        EXPECT_EQ(got.beam_width, row.want.beam_width);
        EXPECT_EQ(got.beam_height, row.want.beam_height);
        EXPECT_EQ(wgpuTextureGetWidth(view.target("beam")), row.want.beam_width);
        EXPECT_EQ(wgpuTextureGetWidth(view.target("reflection")), row.want.half_width);
        EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("transmission")),
                  full_levels(row.want.scene_width, row.want.scene_height));
        EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("reflection")),
                  full_levels(row.want.half_width, row.want.half_height));
        EXPECT_EQ(view.has_upscale(), row.upscale);
        if (row.upscale) {
            EXPECT_EQ(wgpuTextureGetWidth(view.target("upscale")), row.want.scene_width);
            EXPECT_EQ(wgpuTextureGetHeight(view.target("upscale")), row.want.scene_height);
        }
        EXPECT_EQ(s.camera.fov, row.fov);
        EXPECT_EQ(s.camera.aspect, static_cast<double>(row.w / std::max(row.h, 1.0f)));
    }
}

// Every HDR target of a full frame at 640 x 400; the scene picture as PNG in the build tree.
TEST_F(ViewTest, AFullFrameIsFiniteWithinTheClampAndTheSameTwice) {
    GpuContext& ctx = context();
    const char* labels[] = {"reflection", "reflection transmission", "clouds", "transmission",
                            "beam",       "scene",                   "composite"};
    std::vector<std::vector<float>> first;
    std::vector<std::uint8_t> first_output;
    for (int run = 0; run < 2; ++run) {
        SceneSetup s;
        View view(ctx, s.scene);
        view.extra_target_usage = WGPUTextureUsage_CopySrc;
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        view.resize(ctx, frame_size(640, 400, 1), 1.0f, s.camera);
        const GpuTexture output = t::make_texture(ctx, 640, 400, ctx.format);
        const GpuTextureView output_view(wgpuTextureCreateView(output.get(), nullptr));
        render_frames(view, s, 3, output_view.get());
        EXPECT_EQ(pop_validation(ctx), "");
        EXPECT_TRUE(view.camera_above_floor());
        for (std::size_t k = 0; k < std::size(labels); ++k) {
            const std::vector<float> rgba = read_hdr(ctx, view.target(labels[k]));
            const std::string_view label = labels[k];
            // The beam and the clouds may be empty where nothing lights them.
            expect_lit(rgba, label, label == "scene" || label == "composite" ||
                                        label == "reflection");
            if (run == 0) {
                first.push_back(rgba);
                if (label == "scene" || label == "composite" || label == "reflection") {
                    const WGPUTexture tex = view.target(labels[k]);
                    testing::write_png(std::string("view-") + labels[k] + ".png", rgba,
                                       wgpuTextureGetWidth(tex), wgpuTextureGetHeight(tex));
                }
            } else {
                EXPECT_TRUE(rgba == first[k]) << label << " differs between two runs";
            }
        }
        const std::vector<std::uint8_t> out = t::read_back(ctx, output.get(), 640, 400, 4);
        if (run == 0) {
            first_output = out;
        } else {
            EXPECT_TRUE(out == first_output) << "the finished picture differs between two runs";
        }
    }
}

TEST_F(ViewTest, ACameraBelowTheFloorLeavesTheReflectionClearedBlack) {
    GpuContext& ctx = context();
    SceneSetup s;
    View view(ctx, s.scene);
    view.extra_target_usage = WGPUTextureUsage_CopySrc;
    view.resize(ctx, frame_size(320, 200, 1), 1.0f, s.camera);
    const glm::dvec3 eye{1.4, -1.5, 3.9};
    s.camera.position = eye;
    s.camera.orientation = scene::look_at(eye, {0, 0.5, -0.45}, {0, 1, 0});
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    render_frames(view, s, 1);
    EXPECT_EQ(pop_validation(ctx), "");
    EXPECT_FALSE(view.camera_above_floor());
    const std::vector<float> rgba = read_hdr(ctx, view.target("reflection"));
    std::size_t other = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        other += !(rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 0 && rgba[i + 3] == 1);
    }
    EXPECT_EQ(other, 0u);
    // From its resting point above, the same camera mirrors the cartridges into it.
    s.camera = SceneSetup().camera;
    render_frames(view, s, 1);
    EXPECT_TRUE(view.camera_above_floor());
    const std::vector<float> above = read_hdr(ctx, view.target("reflection"));
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < above.size(); i += 4) {
        drawn += !(above[i] == 0 && above[i + 1] == 0 && above[i + 2] == 0);
    }
    EXPECT_GT(drawn, 50u);
}

}  // namespace
}  // namespace quorvanel::gpu
