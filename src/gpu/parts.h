// The cartridges on the GPU: every part of every cartridge is one 256-byte record in one storage
// buffer, rebuilt on the host each frame from the tower, and each part kind is drawn with one
// instanced indexed draw. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <korvanta/assets.h>
#include <korvanta/gpu/context.h>

#include "gpu/textures.h"
#include "gpu/uniform_blocks.h"
#include "scene/data.h"
#include "scene/tower.h"

namespace quorvanel::gpu {

inline constexpr std::size_t PART_GROUPS = scene::PART_KIND_COUNT;
inline constexpr std::size_t SHELL_GROUP = 7;
inline constexpr std::size_t PRINT_GROUP = 8;

// What a pass draws of the cartridges.
enum class PartsPass : std::uint8_t { Depth = 0, Opaque = 2 };

struct GeometryRange {
    std::uint32_t index_count = 0;
    std::uint32_t first_index = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t base_vertex = 0;
};

struct MeshBox {
    glm::dvec3 min{0.0};
    glm::dvec3 max{0.0};
};

// Whether any of `box` may fall inside the view volume of `clip` (projection * view * model):
// false only when the whole box lies beyond one clip plane. The planes are widened a little so
// that the f32 arithmetic of the shaders never shows what this rounds away.
bool may_be_seen(const glm::dmat4& clip, const MeshBox& box);

struct InstanceRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The material pipeline's kind byte for the opaque part groups 0 ... 6.
std::uint8_t material_kind(std::size_t group);

// The 256-byte record of part group `group` of cartridge `disc` (its position in the scene's
// list) from the transform given. `plain` is the part's material (none: black, not metal);
// `shell` is read only for the shell group.
PartInstance part_instance(std::size_t group, std::size_t disc, const scene::Plain* plain,
                           const scene::Shell& shell, const scene::DiscState& state,
                           const glm::dmat4& model);

class Parts {
public:
    // The layout, the ten pipelines (on group 0 `scene_layout`), the geometry buffers from the
    // bytes of "scene/geometry.bin" and the zeroed instance buffer. The textures are the scene's.
    Parts(const GpuContext& gpu, WGPUBindGroupLayout scene_layout, const scene::Scene& scene,
          korvanta::Bytes geometry, SceneTextures& textures);

    // Rebuilds the records of the visible cartridges and writes the whole array in one write.
    // `cameras` are the clip matrices (projection * view) of every camera that draws the
    // cartridges this frame: a visible cartridge that none of them sees is left out, since its
    // vertices would cost the most of the frame for nothing. Empty: every visible cartridge is
    // drawn. Allocates nothing.
    void update(WGPUQueue queue, const scene::Tower& tower, const scene::Scene& scene,
                const glm::dvec3& camera_position, std::span<const glm::dmat4> cameras);
    // The records and ranges as `update` leaves them, without the write (benchmarks, tests).
    void build(const scene::Tower& tower, const scene::Scene& scene,
               const glm::dvec3& camera_position, std::span<const glm::dmat4> cameras = {});

    // Sets `group` at index 1 and draws the groups of one pass; group 0 is the caller's.
    void draw(WGPURenderPassEncoder pass, PartsPass kind, WGPUBindGroup group) const;
    // One indexed instanced draw of part group `g`; nothing when it has no instances.
    void draw_group(WGPURenderPassEncoder pass, std::size_t g) const;

    GpuBindGroup create_bind_group(WGPUDevice device, WGPUTextureView transmission,
                                   WGPUTextureView live_colour) const;

    WGPURenderPipeline glint() const { return glint_.get(); }
    WGPURenderPipeline print() const { return print_.get(); }
    WGPURenderPipeline shell_back() const { return shell_back_.get(); }
    WGPURenderPipeline shell_front() const { return shell_front_.get(); }
    WGPUBuffer instance_buffer() const { return instances_.get(); }

    std::span<const PartInstance> host_instances() const { return host_; }
    std::span<const InstanceRange, PART_GROUPS> instance_ranges() const { return ranges_; }
    std::span<const GeometryRange, PART_GROUPS> geometry_ranges() const { return geometry_; }
    std::size_t disc_count() const { return discs_; }
    // The bounds of part group `g`'s mesh in its own space.
    const MeshBox& mesh_box(std::size_t g) const { return boxes_[g]; }

private:
    struct PlainEntry {
        scene::Plain plain;
        bool present = false;
    };

    // The material pipelines by their kind byte.
    std::array<GpuRenderPipeline, 4> materials_;
    GpuRenderPipeline parts_depth_, shell_depth_;
    GpuRenderPipeline glint_, print_, shell_back_, shell_front_;
    GpuBindGroupLayout layout_;
    GpuBuffer vertices_, indices_, instances_;
    std::vector<PartInstance> host_;
    SceneTextures::Entry print_colour_, print_normal_, print_surface_;
    SceneTextures::Entry shutter_ink_, shutter_normal_, shutter_surface_;
    SceneTextures::Entry clamp_, smudges_;
    std::array<GeometryRange, PART_GROUPS> geometry_{};
    std::array<InstanceRange, PART_GROUPS> ranges_{};
    std::array<MeshBox, PART_GROUPS> boxes_{};
    std::size_t discs_ = 0;
    // Scratch of `update`, sized once.
    std::vector<std::uint32_t> visible_, sorted_;
    std::vector<glm::dmat4> models_;  // per cartridge and group
    std::vector<double> distance_;
    std::vector<PlainEntry> plains_;  // per cartridge, groups 0 ... 6
};

}  // namespace quorvanel::gpu
