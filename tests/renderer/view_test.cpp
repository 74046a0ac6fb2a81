/*
 * Exercises View on a real device through the shared context: construction before any resize, the
 * targets each resize builds, the determinism of a full frame, the equivalence of culled and
 * unculled drawing, the cleared reflection below the floor, video upload, the history capture rate
 * and the beam seen from inside its box. Every device test follows the same order: push a
 * validation scope, resize, render (and optionally finish), submit, wait idle, then pop the scope
 * and expect an empty message. The ViewTest suite shares one View and one SceneSetup across its
 * tests, so checks against them compare deltas rather than absolute counts.
 */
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

// A function-local static makes one context on the first call and hands the same device and queue
// to every test, so error scopes pushed here cover the work of whichever View is being tested.
GpuContext& context() {
    static GpuContext ctx = t::make_context();
    return ctx;
}

// One frame of the scene at time `frames` / 60 into `target`, submitted and waited for.
void render_frames(View& view, SceneSetup& s, int frames, WGPUTextureView target = nullptr) {
    GpuContext& ctx = context();
    for (int i = 0; i < frames; ++i) {
        const GpuCommandEncoder encoder(wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
        // Both clocks advance by one sixtieth before each render, standing in for the update step;
        // the history test advances only its clock itself so it can choose other rates.
        s.screen.history_clock += 1.0 / 60;
        s.screen.screen_clock += 1.0 / 60;
        FrameInput input{s.camera, s.scene, s.screen, s.tower, 1.0 / 60};
        view.render(ctx.device.get(), ctx.queue.get(), encoder.get(), input);
        // Without a target nothing is finished, and the frame stays in the HDR targets for
        // read-back.
        if (target != nullptr) {
            view.finish(encoder.get(), target);
        }
        t::submit(ctx, encoder.get());
    }
    // A single wait after all the frames is enough for read-backs, because the frames were
    // submitted in order on one queue.
    ctx.wait_idle();
}

// Finite, within the light clamp, and with both signs of variation somewhere.
void expect_lit(const std::vector<float>& rgba, std::string_view label, bool varied = true) {
    // NaN, infinities, negatives and anything above 16384 each count as one bad value.
    std::size_t bad = 0;
    for (float v : rgba) {
        bad += !(std::isfinite(v) && v >= 0.0f && v <= 16384.0f);
    }
    EXPECT_EQ(bad, 0u) << label;
    if (varied) {
        std::set<std::array<float, 3>> colours;
        // Every seventh texel is sampled (a stride of 28 floats) until 16 distinct colours are
        // found; for 320 x 200, about 9143 texels are available, and more than 8 distinct colours
        // must turn up.
        for (std::size_t i = 0; i + 3 < rgba.size() && colours.size() < 16; i += 4 * 7) {
            colours.insert({rgba[i], rgba[i + 1], rgba[i + 2]});
        }
        EXPECT_GT(colours.size(), 8u) << label << " is nearly uniform";
    }
}

// One View and one SceneSetup are built for the whole suite and deleted after it. Tests that use
// them leave their resize in place for the next test, which is why the resize test checks build
// counters by difference.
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

// A View that was never resized has only its size-independent resources: an instance buffer of 24
// * 9 * 256 = 55296 bytes, a 48-layer history with 9 levels and a video texture with 10 levels.
// Rendering and finishing with a null target must record nothing: total time stays 0, every
// instance range is empty and the size-dependent targets are null.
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
    // One resize step: the logical frame, its pixel scale, the render scale, the sizes expected
    // back and which build groups must rebuild.
    struct Row {
        float w, h, frame_scale, render_scale;
        TargetSizes want;
        bool upscale;
        // Which groups this step rebuilds: half-size, clouds, scene-size.
        bool half, clouds, scene;
        double fov;
        bool render;  // small enough to draw a frame at
    };
    // Traced rows: 1440 x 900 at frame scale 2 and render scale 2 gives a scene of 2880 x 1800 and
    // a beam of half that; repeating it rebuilds nothing. At render scale 1.75 the scene is 2520 x
    // 1575 and the beam 1260 x 788 (787.5 rounded up), the half-size targets stay 720 x 450, and
    // only the scene group is rebuilt, now with an upscale. For 333 x 217 the halves round up to
    // 167 x 109. The tall 300 x 640 row expects a fov of 34 instead of 22.
    const Row rows[] = {
        {1440, 900, 2, 2.0f, {2880, 1800, 720, 450, 1440, 900}, false, true, true, true, 22, false},
        {1440,
         900,
         2,
         2.0f,
         {2880, 1800, 720, 450, 1440, 900},
         false,
         false,
         false,
         false,
         22,
         false},
        {1440,
         900,
         2,
         1.75f,
         {2520, 1575, 720, 450, 1260, 788},
         true,
         false,
         false,
         true,
         22,
         false},
        {1440,
         900,
         2,
         2.0f,
         {2880, 1800, 720, 450, 1440, 900},
         false,
         false,
         false,
         true,
         22,
         false},
        {1, 1, 1, 1.0f, {1, 1, 1, 1, 1, 1}, false, true, true, true, 22, true},
        {333, 217, 1, 1.0f, {333, 217, 167, 109, 167, 109}, false, true, true, true, 22, true},
        {333, 217, 1, 1.5f, {500, 326, 167, 109, 250, 163}, true, false, false, true, 22, true},
        {300, 640, 1, 1.0f, {300, 640, 150, 320, 150, 320}, false, true, true, true, 34, true},
        {500, 500, 1, 1.0f, {500, 500, 250, 250, 250, 250}, false, true, true, true, 22, true},
    };
    // The upscale pass is made once and passed by pointer to every resize; rows whose render scale
    // differs from the frame scale expect a bind group for it.
    const Pass upscale = make_upscale_pass(ctx);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h << " at " << row.render_scale);
        // Counters are sampled before and after each resize, so only this step's rebuilds count,
        // whatever earlier tests did to the shared View.
        const View::Builds before = view.builds();
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        view.resize(ctx, frame_size(row.w, row.h, row.frame_scale), row.render_scale, s.camera,
                    &upscale);
        // Only the rows marked small actually render, so the large frame sizes are checked through
        // their targets alone.
        if (row.render) {
            render_frames(view, s, 1);
        }
        if (row.render && row.upscale) {
            // The finished picture through the upscale onto a target of the frame's size.
            const korvanta::FrameSize fs = frame_size(row.w, row.h, row.frame_scale);
            const GpuTexture frame = t::make_texture(ctx, fs.width, fs.height, ctx.format);
            const GpuTextureView frame_view(wgpuTextureCreateView(frame.get(), nullptr));
            const GpuCommandEncoder encoder(
                wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
            // With an upscale, the View finishes into its own upscale target, and the pass below
            // samples that target onto a texture of the frame's pixel size; validation then checks
            // that the bind group fits the pass's pipeline.
            view.finish(encoder.get(), view.upscale_view());
            WGPURenderPassColorAttachment color{};
            color.view = frame_view.get();
            color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
            color.loadOp = WGPULoadOp_Clear;
            color.storeOp = WGPUStoreOp_Store;
            WGPURenderPassDescriptor rd{};
            rd.colorAttachmentCount = 1;
            rd.colorAttachments = &color;
            const GpuRenderPassEncoder pass(wgpuCommandEncoderBeginRenderPass(encoder.get(), &rd));
            wgpuRenderPassEncoderSetPipeline(pass.get(), upscale.pipeline.get());
            wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, view.upscale_bind_group(), 0, nullptr);
            wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
            wgpuRenderPassEncoderEnd(pass.get());
            t::submit(ctx, encoder.get());
            ctx.wait_idle();
        }
        EXPECT_EQ(pop_validation(ctx), "");
        const View::Builds after = view.builds();
        // Each group must rebuild exactly once when marked and not at all otherwise; a difference
        // of 2 would mean a double rebuild.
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
        // Both mip chains must be complete for their size: transmission follows the scene size and
        // reflection follows the half size.
        EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("transmission")),
                  full_levels(row.want.scene_width, row.want.scene_height));
        EXPECT_EQ(wgpuTextureGetMipLevelCount(view.target("reflection")),
                  full_levels(row.want.half_width, row.want.half_height));
        EXPECT_EQ(view.has_upscale(), row.upscale);
        EXPECT_EQ(view.upscale_bind_group() != nullptr, row.upscale);
        if (row.upscale) {
            EXPECT_EQ(wgpuTextureGetWidth(view.target("upscale")), row.want.scene_width);
            EXPECT_EQ(wgpuTextureGetHeight(view.target("upscale")), row.want.scene_height);
        }
        EXPECT_EQ(s.camera.fov, row.fov);
        // The expected aspect is divided in float and then widened (1440 / 900 gives 1.6f), with
        // the height floored at 1.
        EXPECT_EQ(s.camera.aspect, static_cast<double>(row.w / std::max(row.h, 1.0f)));
    }
}

// Every HDR target of a full frame at 320 x 200; the scene picture as PNG in the build tree.
TEST_F(ViewTest, AFullFrameIsFiniteWithinTheClampAndTheSameTwice) {
    // Two independent runs, each with a fresh scene and View, must produce bit-identical HDR
    // targets and a bit-identical finished picture.
    GpuContext& ctx = context();
    const char* labels[] = {
        "reflection", "reflection transmission", "clouds", "transmission", "beam", "scene",
        "composite"};
    std::vector<std::vector<float>> first;
    std::vector<std::uint8_t> first_output;
    for (int run = 0; run < 2; ++run) {
        SceneSetup s;
        View view(ctx, s.scene);
        // CopySrc is added to every target's usage so read_hdr can copy the targets out.
        view.extra_target_usage = WGPUTextureUsage_CopySrc;
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        // No upscale pass is given, and render scale 1 matches frame scale 1.
        view.resize(ctx, frame_size(320, 200, 1), 1.0f, s.camera);
        const GpuTexture output = t::make_texture(ctx, 320, 200, ctx.format);
        const GpuTextureView output_view(wgpuTextureCreateView(output.get(), nullptr));
        // Three frames are rendered, each finished into the 320 x 200 output texture.
        render_frames(view, s, 3, output_view.get());
        EXPECT_EQ(pop_validation(ctx), "");
        EXPECT_TRUE(view.camera_above_floor());
        for (std::size_t k = 0; k < std::size(labels); ++k) {
            const std::vector<float> rgba = read_hdr(ctx, view.target(labels[k]));
            const std::string_view label = labels[k];
            // The beam and the clouds may be empty where nothing lights them.
            expect_lit(rgba, label,
                       label == "scene" || label == "composite" || label == "reflection");
            // The first run keeps every target for comparison and writes the three varied ones as
            // PNGs into the working directory.
            if (run == 0) {
                first.push_back(rgba);
                if (label == "scene" || label == "composite" || label == "reflection") {
                    const WGPUTexture tex = view.target(labels[k]);
                    testing::write_png(std::string("view-") + labels[k] + ".png", rgba,
                                       wgpuTextureGetWidth(tex), wgpuTextureGetHeight(tex));
                }
            } else {
                // Exact float equality over the whole target: any nondeterminism in the frame
                // fails here.
                EXPECT_TRUE(rgba == first[k]) << label << " differs between two runs";
            }
        }
        // The finished picture is read as 4 bytes per texel, in whatever channel order ctx.format
        // has.
        const std::vector<std::uint8_t> out = t::read_back(ctx, output.get(), 320, 200, 4);
        if (run == 0) {
            first_output = out;
            testing::write_output_png("view-finished.png", out, 320, 200, ctx.format);
        } else {
            EXPECT_TRUE(out == first_output) << "the finished picture differs between two runs";
        }
    }
}

// Leaving out the cartridges that neither the camera nor its mirror image sees changes no byte of
// any target, from the resting point and from close up where the frame edges cut cartridges,
// with the shutters slid and the tower between two slots.
TEST_F(ViewTest, LeavingOutUnseenCartridgesChangesNoPixel) {
    GpuContext& ctx = context();
    const char* labels[] = {"reflection", "reflection transmission", "transmission", "scene",
                            "composite"};
    // Each View gets its own SceneSetup, so both towers can be posed identically without sharing
    // state between the runs.
    SceneSetup on, off;
    View culled(ctx, on.scene), whole(ctx, off.scene);
    // The whole View draws every cartridge marked visible, while the culled View may drop more.
    whole.cull_cartridges = false;
    for (View* v : {&culled, &whole}) {
        v->extra_target_usage = WGPUTextureUsage_CopySrc;
    }
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    culled.resize(ctx, frame_size(320, 200, 1), 1.0f, on.camera);
    whole.resize(ctx, frame_size(320, 200, 1), 1.0f, off.camera);
    const GpuTexture output = t::make_texture(ctx, 320, 200, ctx.format);
    const GpuTextureView output_view(wgpuTextureCreateView(output.get(), nullptr));
    struct Pose {
        const char* name;
        double front;
        glm::dvec3 eye, target;  // from the front cartridge; none: the resting point
        double slide;
    };
    // rest keeps the resting camera. close puts slot 0.5 in front, between two slots, with the
    // camera offset from the front cartridge and the shutters slid by -0.35. low looks up from
    // below and to the side at front 0.2.
    const Pose poses[] = {
        {"rest", 0.0, {}, {}, 0.0},
        {"close", 0.5, {0.55, 0.12, 1.35}, {-0.45, -0.05, 0}, -0.35},
        {"low", 0.2, {-0.7, -0.2, 2.2}, {0.3, -0.35, 0}, -0.6},
    };
    for (const Pose& pose : poses) {
        std::vector<std::uint8_t> finished[2];
        std::vector<std::vector<float>> targets[2];
        std::uint32_t drawn[2] = {};
        std::uint32_t visible = 0;
        for (int run = 0; run < 2; ++run) {
            SceneSetup& s = run == 0 ? on : off;
            View& view = run == 0 ? culled : whole;
            // Placement recomputes visibility as |offset| <= 5. Front 0 gives 11 visible slots;
            // front 0.5 gives offsets of ±0.5 to ±4.5, so 10 slots; front 0.2 covers slots -4 to
            // 5, so 10 slots. When no slot sits exactly at the front, front_position keeps its
            // value from the previous pose.
            testing::place_on_ring(s.tower, pose.front);
            testing::rest_camera(s.camera, s.tower.front_position.y - 0.06);
            // A zero eye offset marks the pose that keeps the resting camera.
            if (pose.eye != glm::dvec3(0.0)) {
                const glm::dvec3 eye = s.tower.front_position + pose.eye;
                s.camera.position = eye;
                s.camera.orientation =
                    scene::look_at(eye, s.tower.front_position + pose.target, {0, 1, 0});
            }
            // Every disc gets the same slide and a spin that differs by slot (slot 3 spins 0.9),
            // so any culled cartridge that actually showed would change pixels.
            for (scene::DiscState& d : s.tower.discs) {
                d.slide = pose.slide;
                d.spin = 0.3 * static_cast<double>(d.slot);
            }
            render_frames(view, s, 2, output_view.get());
            for (const char* label : labels) {
                targets[run].push_back(read_hdr(ctx, view.target(label)));
            }
            finished[run] = t::read_back(ctx, output.get(), 320, 200, 4);
            // The first instance range gives the number of cartridges each View drew this frame.
            drawn[run] = view.parts().instance_ranges()[0].count;
            // Both runs pose the tower identically, so the visible count from the last run holds
            // for both.
            visible = static_cast<std::uint32_t>(
                std::count_if(s.tower.discs.begin(), s.tower.discs.end(),
                              [](const scene::DiscState& d) { return d.visible; }));
        }
        EXPECT_TRUE(culled.camera_above_floor()) << pose.name;
        for (std::size_t k = 0; k < std::size(labels); ++k) {
            EXPECT_TRUE(targets[0][k] == targets[1][k]) << pose.name << ": " << labels[k];
        }
        EXPECT_TRUE(finished[0] == finished[1]) << pose.name;
        // Every cartridge within five slots of the front, or fewer of them when culled.
        EXPECT_EQ(drawn[1], visible) << pose.name;
        // Culling must drop at least one visible cartridge and still draw some, so the equality
        // checks above are not passing trivially.
        EXPECT_LT(drawn[0], drawn[1]) << pose.name;
        EXPECT_GT(drawn[0], 0u) << pose.name;
        testing::write_output_png(std::string("view-culled-") + pose.name + ".png", finished[0],
                                  320, 200, ctx.format);
    }
    EXPECT_EQ(pop_validation(ctx), "");
}

// A camera at y = -1.5 must leave every reflection texel at exactly (0, 0, 0, 1); moving the
// camera back to its resting point must then draw into the same target.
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
        // A texel counts as other unless it is exactly opaque black.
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
        // Alpha is ignored here; only a non-black colour counts as drawn.
        drawn += !(above[i] == 0 && above[i + 1] == 0 && above[i + 2] == 0);
    }
    EXPECT_GT(drawn, 50u);
}

// A picture of `w` x `h` published as the clip's `sequence`-th: a horizontal luma ramp, or luma
// `flat` throughout; chroma neutral.
void publish(korvanta::VideoShared& shared, std::uint32_t w, std::uint32_t h,
             std::uint64_t sequence, int flat = -1) {
    korvanta::VideoFrame frame;
    frame.width = w;
    frame.height = h;
    frame.sequence = sequence;
    frame.luma.resize(std::size_t{w} * h);
    for (std::size_t i = 0; i < frame.luma.size(); ++i) {
        frame.luma[i] = flat >= 0
                            ? static_cast<std::uint8_t>(flat)
                            : static_cast<std::uint8_t>(16 + (i % w) * 219 / std::max(w - 1, 1u));
    }
    // Interleaved chroma pairs over the rounded-up half size: 853 x 481 gives 2 * 427 * 241 =
    // 205814 bytes of 128.
    frame.chroma.assign(std::size_t{2} * ((w + 1) / 2) * ((h + 1) / 2), 128);
    shared.replace_latest(std::move(frame));
    // The frame is stored before its sequence number is published.
    shared.published.store(sequence);
}

// Each newly published sequence must be taken exactly once by a single render, clear the pending
// first frame and move the screen from Starting to FadingIn, whatever the picture size.
TEST_F(ViewTest, ANewPictureIsUploadedOnceAtAnyWidthAndStartsTheFadeIn) {
    GpuContext& ctx = context();
    View& view = *view_;
    SceneSetup s;
    view.resize(ctx, frame_size(64, 40, 1), 1.0f, s.camera);
    auto shared = std::make_shared<korvanta::VideoShared>();
    s.screen.clip = ClipFeed{shared, 0, {0, 1}};
    s.screen.first_frame_pending = 1;
    s.screen.state = ScreenState::Starting;
    // Odd sizes have chroma rows of 2 * ceil(w / 2) bytes; an even one follows with new planes.
    struct Row {
        std::uint32_t w, h;
    };
    // The repeated 853 x 481 reuses the same size, 7 x 3 has odd chroma rows, and 1280 x 720
    // brings even-sized planes after them.
    const Row rows[] = {{853, 481}, {853, 481}, {7, 3}, {1280, 720}};
    std::uint64_t sequence = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.w << "x" << row.h);
        publish(*shared, row.w, row.h, ++sequence);
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        render_frames(view, s, 1);
        EXPECT_EQ(pop_validation(ctx), "");
        EXPECT_EQ(s.screen.clip->frames_consumed, sequence);
        EXPECT_EQ(s.screen.has_frame, 1);
        EXPECT_EQ(s.screen.first_frame_pending, 0);
        EXPECT_EQ(s.screen.state, ScreenState::FadingIn);
        // The frame went back to the clip's pool for the decoder to reuse.
        EXPECT_EQ(shared->spare_count(), std::min<std::size_t>(sequence, 3));
    }
    // Without a newer picture nothing is taken: the screen keeps the last one.
    s.screen.state = ScreenState::Starting;
    render_frames(view, s, 1);
    EXPECT_EQ(s.screen.clip->frames_consumed, sequence);
    EXPECT_EQ(s.screen.state, ScreenState::Starting);
}

TEST_F(ViewTest, TheHistoryIsCapturedAtThirtyPerSecond) {
    GpuContext& ctx = context();
    View& view = *view_;
    SceneSetup s;
    view.resize(ctx, frame_size(32, 20, 1), 1.0f, s.camera);
    // With no cartridges visible, only the screen and history work is left in each frame.
    for (scene::DiscState& d : s.tower.discs) {
        d.visible = false;  // the cartridges would only slow the frames down
    }
    struct Row {
        double fps;
        int frames;
        std::uint32_t captures;
    };
    // 120 frames a second capture every fourth or fifth; 20 a second capture every frame.
    const Row rows[] = {{120, 60, 15}, {20, 20, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fps);
        s.screen.history_clock = 0;
        // Starting at the last of the 48 layers makes the first capture wrap to layer 0, which the
        // modulo check below covers.
        s.screen.history_layer = 47;
        std::uint32_t captures = 0;
        double max_clock = 0;
        for (int i = 0; i < row.frames; ++i) {
            const std::uint32_t before = s.screen.history_layer;
            // The update advances the clock; the frame wraps it.
            s.screen.history_clock += 1.0 / row.fps;
            const GpuCommandEncoder encoder(
                wgpuDeviceCreateCommandEncoder(ctx.device.get(), nullptr));
            FrameInput input{s.camera, s.scene, s.screen, s.tower, 1.0 / row.fps};
            view.render(ctx.device.get(), ctx.queue.get(), encoder.get(), input);
            t::submit(ctx, encoder.get());
            // A capture is detected by the layer index moving during render.
            captures += s.screen.history_layer != before;
            max_clock = std::max(max_clock, s.screen.history_clock);
            // After each render the clock must have been wrapped below one capture interval.
            EXPECT_LT(s.screen.history_clock, 1.0 / 30);
        }
        ctx.wait_idle();
        // A tolerance of one capture allows for rounding in the accumulated clock.
        EXPECT_NEAR(captures, row.captures, 1.0);
        // With 15 captures from layer 47 the layer ends at 62 % 48 = 14.
        EXPECT_EQ(s.screen.history_layer, (47 + captures) % 48);
    }
}

TEST_F(ViewTest, TheBeamShowsFromInsideItsBox) {
    GpuContext& ctx = context();
    SceneSetup s;
    View view(ctx, s.scene);
    view.extra_target_usage = WGPUTextureUsage_CopySrc;
    view.resize(ctx, frame_size(160, 100, 1), 1.0f, s.camera);
    // Half way along the box, looking back into the screen's light.
    const scene::Matrix& m = s.scene.screen.volume.model;
    // Elements 12 to 14 of the box's model matrix are taken as its origin and elements 8 to 10 as
    // its third axis; the eye sits half way along that axis, looking back at the origin.
    const glm::dvec3 origin{m[12], m[13], m[14]};
    const glm::dvec3 along{m[8], m[9], m[10]};
    const glm::dvec3 eye = origin + 0.5 * along;
    // An eye outside the box would test something else, so the test stops here.
    ASSERT_TRUE(inside_volume(m, eye));
    s.camera.position = eye;
    s.camera.orientation = scene::look_at(eye, origin, {0, 1, 0});
    // A white picture on the screen, captured into the history the beam is made of.
    auto shared = std::make_shared<korvanta::VideoShared>();
    s.screen.clip = ClipFeed{shared, 0, {1, 1}};
    s.screen.first_frame_pending = 1;
    // A flat white 64 x 36 picture with the cover at 0 lets the screen's full light into the
    // history.
    publish(*shared, 64, 36, 1, 255);
    s.screen.cover = 0;
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    // Eight frames give the history time to capture the picture before the beam is read.
    render_frames(view, s, 8);
    EXPECT_EQ(pop_validation(ctx), "");
    const std::vector<float> beam = read_hdr(ctx, view.target("beam"));
    double light = 0;
    for (std::size_t i = 0; i < beam.size(); i += 4) {
        light += beam[i] + beam[i + 1] + beam[i + 2];
    }
    // The summed RGB of the whole beam target must exceed 1.
    EXPECT_GT(light, 1.0);
}

}  // namespace
}  // namespace quorvanel::gpu
