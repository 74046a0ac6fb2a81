// The cartridges' per-frame records are rebuilt without touching the heap, watched by the
// counting global allocator of this binary.
#include <gtest/gtest.h>

#include "gpu/frame_uniforms.h"
#include "gpu/parts.h"
#include "gpu/shader_modules.h"
#include "heap_watch.h"
#include "view_fixture.h"

namespace quorvanel::gpu {
namespace {

TEST(PartsPerFrame, RebuildingTheRecordsNeitherAllocatesNorFrees) {
    GpuContext ctx = korvanta::gpu::testing::make_context();
    testing::SceneSetup s;
    const std::uint8_t kinds[] = {6, 3, 4, 1, 1, 1, 4};
    const GpuBindGroupLayout layout = create_bind_group_layout(ctx.device.get(), kinds, "scene");
    SceneTextures none;
    Parts parts(ctx, layout.get(), s.scene, korvanta::embedded_asset("scene/geometry.bin"), none);
    // Culled against the camera and its mirror image, as the view does.
    const scene::Camera mirrored = mirror_camera(s.camera, s.scene.floor.model).camera;
    const glm::dmat4 cameras[] = {s.camera.projection() * s.camera.view(),
                                  mirrored.projection() * mirrored.view()};
    parts.build(s.tower, s.scene, s.camera.position, cameras);
    for (int frame = 1; frame <= 30; ++frame) {
        // Scrolling changes which cartridges are visible and how the shells sort.
        testing::place_on_ring(s.tower, frame * 0.37);
        const korvanta::testing::HeapWatch watch;
        parts.build(s.tower, s.scene, s.camera.position, cameras);
        ASSERT_EQ(watch.allocations(), 0) << "frame " << frame;
        ASSERT_EQ(watch.frees(), 0) << "frame " << frame;
    }
}

}  // namespace
}  // namespace quorvanel::gpu
