/*
 * Draws every cartridge's parts, with one instanced indexed draw per part group. The constructor
 * builds the pipelines and uploads the vertex and index halves of the geometry file. It also takes
 * over the scene's textures and caches each group's mesh range, its bounding box and each
 * cartridge's plain materials. Each frame, build culls cartridges against the cameras, orders the
 * visible ones, and packs the records so that group g's start at record g × disc count; update
 * then writes the whole array. draw and draw_group read the ranges that build last left, so build
 * or update must run before any drawing.
 */
#include "gpu/parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <korvanta/diag.h>

#include "gpu/shader_modules.h"
#include "scene/geometry.h"

namespace quorvanel::gpu {
namespace {

// There are eleven bindings, in the order of the resources in create_bind_group: the instance
// buffer, six texture arrays, then four 2-D textures.
constexpr std::uint8_t PARTS_KINDS[] = {
    STORAGE_BUFFER,      FLOAT_TEXTURE_ARRAY, FLOAT_TEXTURE_ARRAY, FLOAT_TEXTURE_ARRAY,
    FLOAT_TEXTURE_ARRAY, FLOAT_TEXTURE_ARRAY, FLOAT_TEXTURE_ARRAY, FLOAT_TEXTURE,
    FLOAT_TEXTURE,       FLOAT_TEXTURE,       FLOAT_TEXTURE};

// Location 0 is the three floats at offset 0, which mesh_bounds also reads as the position. The
// stride is sizeof(scene::PartVertex).
constexpr WGPUVertexAttribute PART_ATTRIBUTES[] = {
    {nullptr, WGPUVertexFormat_Float32x3, 0, 0},
    {nullptr, WGPUVertexFormat_Float32x3, 12, 1},
    {nullptr, WGPUVertexFormat_Float32x2, 24, 2},
};

float f(double v) {
    return static_cast<float>(v);
}

Vec4 vec4(const std::array<float, 3>& v, double w) {
    return {v[0], v[1], v[2], f(w)};
}

// The result lies in [0, 1) for negative inputs too. For example, fract(-0.25) = 0.75.
double fract(double x) {
    return x - std::floor(x);
}

// The bounds of the positions of one part's vertex range; an empty range gives min +inf and
// max -inf.
MeshBox mesh_bounds(const scene::GeometryPart& part, korvanta::Bytes file) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    MeshBox box{glm::dvec3(INF), glm::dvec3(-INF)};
    for (std::uint32_t v = 0; v < part.vertex_count; ++v) {
        float position[3];
        // Vertex v sits at (vertex_offset + v) × VERTEX_BYTES, computed in 64 bits. memcpy reads
        // the first three floats without assuming the file bytes are float-aligned.
        std::memcpy(position,
                    file.data() + (std::uint64_t{part.vertex_offset} + v) * scene::VERTEX_BYTES,
                    sizeof position);
        for (int axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], double{position[axis]});
            box.max[axis] = std::max(box.max[axis], double{position[axis]});
        }
    }
    return box;
}

}  // namespace

bool may_be_seen(const glm::dmat4& clip, const MeshBox& box) {
    // The test is written as not(min <= max). The +inf/−inf box of an empty mesh fails it, and so
    // does any NaN.
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)) {
        return false;  // an empty mesh draws nothing
    }
    // The six clip planes in the box's space, each widened a little: x <= (1 + e) w and so on.
    // Depth over w crowds towards 1 at the far plane, so depth gets a narrower margin.
    constexpr double WIDEN = 1e-3, WIDEN_DEPTH = 1e-5;
    // glm matrices are column-major, so row r gathers element r of each of the four columns.
    auto row = [&clip](int r) {
        return glm::dvec4(clip[0][r], clip[1][r], clip[2][r], clip[3][r]);
    };
    const glm::dvec4 x = row(0), y = row(1), z = row(2), w = row(3);
    const glm::dvec3 centre = (box.min + box.max) * 0.5;
    const glm::dvec3 half = (box.max - box.min) * 0.5;
    // A clip point is row·(p, 1). A point is inside when each plane's value is at least zero: −w ≤
    // x ≤ w, −w ≤ y ≤ w and 0 ≤ z ≤ w, each widened by its margin.
    const glm::dvec4 planes[] = {(1 + WIDEN) * w + x, (1 + WIDEN) * w - x,
                                 (1 + WIDEN) * w + y, (1 + WIDEN) * w - y,
                                 z + WIDEN_DEPTH * w, (1 + WIDEN_DEPTH) * w - z};
    for (const glm::dvec4& p : planes) {
        // The corner farthest inside the plane: when even it is outside, all of the box is.
        const double reach = p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w +
                             std::abs(p.x) * half.x + std::abs(p.y) * half.y +
                             std::abs(p.z) * half.z;
        // A box that lies outside only where two planes meet passes every single test and is kept.
        // The test can keep boxes that are not seen, but it never drops one that may be.
        if (reach < 0) {
            return false;
        }
    }
    return true;
}

// Each group is cast to a part kind, and the returned byte indexes materials_. Any kind not listed
// is fatal. draw calls this only for groups below SHELL_GROUP.
std::uint8_t material_kind(std::size_t group) {
    using scene::PartKind;
    switch (static_cast<PartKind>(group)) {
        case PartKind::Disc:
        case PartKind::Mirror:
            return 1;
        case PartKind::Rim:
        case PartKind::Hub:
        case PartKind::Tab:
            return 3;
        case PartKind::Clamp:
            return 0;
        case PartKind::Shutter:
            return 2;
        default:
            korvanta::fatal(korvanta::format("part group {} has no material pipeline", group));
    }
}

PartInstance part_instance(std::size_t group, std::size_t disc, const scene::Plain* plain,
                           const scene::Shell& s, const scene::DiscState& state,
                           const glm::dmat4& model) {
    PartInstance p{};
    // The model matrix is copied column by column into 16 floats at index c × 4 + r.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            p.model[c * 4 + r] = f(model[c][r]);
        }
    }
    // The inverse transpose of the upper 3×3 keeps normals perpendicular under non-uniform scale.
    // Each column is padded to four floats, and the fourth slot stays zero from p{}.
    const glm::dmat3 normal = glm::transpose(glm::inverse(glm::dmat3(model)));
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            p.normal_matrix[c * 4 + r] = f(normal[c][r]);
        }
    }
    const float number = f(static_cast<double>(disc));
    if (group == SHELL_GROUP) {
        // One is added to the slot so that slot 0 does not give zero offsets. Slot 0 gives 0.618
        // and 0.377. Slot 1 gives fract(1.236) = 0.236 and fract(0.754) = 0.754.
        const double slot = static_cast<double>(state.slot) + 1.0;
        p.color = vec4(s.color, s.roughness);
        p.attenuation = vec4(s.attenuation_color, s.attenuation_distance);
        p.edge = vec4(s.edge_color, s.edge_strength);
        p.back = vec4(s.back_color, s.back_amount);
        p.shell = {s.rim_strength, s.edge_depth, s.scatter, s.transmission};
        p.surface = {s.specular_intensity, s.thickness, f(fract(slot * 0.618)),
                     f(fract(slot * 0.377))};
        p.emissive = vec4(s.emissive, state.screen_light);
        p.extra = {s.live_edge, number, 0, 0};
    } else if (group == PRINT_GROUP) {
        // A print record is white. Its bounds come from the cartridge's state, and the rest of its
        // fields stay zero.
        p.color = {1, 1, 1, 1};
        p.extra = {0, number, 0, 0};
        p.bounds = {f(state.bounds[0]), f(state.bounds[1]), f(state.bounds[2]), f(state.bounds[3])};
    } else {
        // Without a plain material, the colour and the metalness stay zero from p{}.
        if (plain != nullptr) {
            const scene::Plain& m = *plain;
            p.color = vec4(m.color, m.roughness);
            p.extra = {0, number, m.metalness, m.anisotropy};
        } else {
            // A part without a material of its own is black and plain.
            p.extra = {0, number, 0, 0};
        }
    }
    return p;
}

Parts::Parts(const GpuContext& gpu, WGPUBindGroupLayout scene_layout, const scene::Scene& scene,
             korvanta::Bytes geometry, SceneTextures& textures)
    : discs_(scene.discs.size()) {
    WGPUDevice device = gpu.device.get();
    layout_ = create_bind_group_layout(device, PARTS_KINDS, "parts");
    // Group 0 is the caller's scene layout and group 1 is the parts layout. This matches draw,
    // which sets its bind group at index 1.
    const WGPUBindGroupLayout layouts[] = {scene_layout, layout_.get()};
    WGPUPipelineLayoutDescriptor ld{};
    ld.label = view_of("parts");
    ld.bindGroupLayoutCount = 2;
    ld.bindGroupLayouts = layouts;
    const GpuPipelineLayout pipeline_layout(wgpuDeviceCreatePipelineLayout(device, &ld));
    const GpuShaderModule module =
        create_shader_module(device, gpu.unchecked_shaders, shader_module("parts"));

    const VertexLayout vertex{sizeof(scene::PartVertex), PART_ATTRIBUTES};
    auto make = [&](std::string_view label, std::optional<std::string_view> fragment,
                    WGPUTextureFormat depth, bool write, std::uint32_t samples, WGPUCullMode cull,
                    std::optional<WGPUBlendState> blend,
                    std::optional<DepthBias> bias = std::nullopt) {
        // Every pipeline shares the vertexPart entry, the part vertex layout and a LessEqual depth
        // test. Only the fields passed to make differ.
        PipelineSpec spec{.vertex_entry = "vertexPart",
                          .fragment_entry = fragment,
                          .constants = {},
                          .label = label,
                          .depth = DepthState{depth, write, WGPUCompareFunction_LessEqual},
                          .blend = blend,
                          .sample_count = samples,
                          .cull = cull,
                          .vertex_layout = vertex,
                          .depth_bias = bias};
        return create_render_pipeline(device, module.get(), pipeline_layout.get(), spec);
    };
    constexpr auto D32 = WGPUTextureFormat_Depth32Float;
    constexpr auto D24 = WGPUTextureFormat_Depth24Plus;
    constexpr auto BACK = WGPUCullMode_Back;
    constexpr auto NONE = WGPUCullMode_None;
    // The two depth-only pipelines have no fragment stage and render single-sampled to
    // Depth32Float. The shell's depth pipeline does not cull, so both of its sides write depth.
    parts_depth_ = make("parts depth", std::nullopt, D32, true, 1, BACK, std::nullopt);
    shell_depth_ = make("shell depth", std::nullopt, D32, true, 1, NONE, std::nullopt);
    // Glint blends additively and does not write depth, at four samples over Depth24Plus like the
    // colour pipelines below.
    glint_ = make("glint", "fragmentGlint", D24, false, 4, NONE, additive_blending());
    const std::pair<std::uint8_t, std::string_view> materials[] = {
        {1, "fragmentDisc"}, {3, "fragmentStandard"}, {0, "fragmentClamp"}, {2, "fragmentShutter"}};
    for (const auto& [kind, entry] : materials) {
        // materials_ is indexed by the byte material_kind returns, so these pairs must cover the
        // kinds 0 to 3 exactly. Each entry name also serves as the pipeline's label.
        materials_[kind] = make(entry, entry, D24, true, 4, BACK, std::nullopt);
    }
    // Print blends premultiplied colour, writes no depth and uses a negative depth bias.
    print_ = make("print", "fragmentPrint", D24, false, 4, NONE, premultiplied_blending(),
                  DepthBias{-1, -0.5f, 0});
    // Shell back culls front faces, so it draws only the inner side. Shell front culls back faces.
    // The caller chooses when to draw each of them through the accessors.
    shell_back_ =
        make("shell back", "fragmentShell", D24, false, 4, WGPUCullMode_Front, std::nullopt);
    shell_front_ = make("shell front", "fragmentShell", D24, false, 4, BACK, std::nullopt);

    // The file was checked against its index when the tower was built from it.
    scene::check_geometry(scene.geometry, geometry);
    // Vertices are the bytes [0, split) and indices the bytes [split, end), both uploaded
    // unchanged.
    const std::uint64_t split = scene.geometry.index_bytes_offset;
    const std::uint64_t index_bytes = geometry.size() - split;
    WGPUQueue queue = gpu.queue.get();
    // Zero-size buffers cannot be written; an empty array still gets its 4 bytes.
    vertices_ =
        make_buffer(device, "part vertices", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                    std::max<std::uint64_t>(split, 4));
    wgpuQueueWriteBuffer(queue, vertices_.get(), 0, geometry.data(), split);
    indices_ = make_buffer(device, "part indices", WGPUBufferUsage_Index | WGPUBufferUsage_CopyDst,
                           std::max<std::uint64_t>(index_bytes, 4));
    wgpuQueueWriteBuffer(queue, indices_.get(), 0, geometry.data() + split, index_bytes);
    // There is one record per cartridge and group, with at least one so the buffer is never empty.
    // For example, with 10 cartridges, group 8's records start at 80.
    host_.assign(std::max<std::size_t>(discs_ * PART_GROUPS, 1), PartInstance{});
    instances_ =
        make_buffer(device, "part instances", WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst,
                    host_.size() * sizeof(PartInstance));
    wgpuQueueWriteBuffer(queue, instances_.get(), 0, host_.data(),
                         host_.size() * sizeof(PartInstance));

    // The parts keep these eight textures. The remaining ones stay in `textures`.
    print_colour_ = std::move(textures.print_colour);
    print_normal_ = std::move(textures.print_normal);
    print_surface_ = std::move(textures.print_surface);
    shutter_ink_ = std::move(textures.shutter_ink);
    shutter_normal_ = std::move(textures.shutter_normal);
    shutter_surface_ = std::move(textures.shutter_surface);
    clamp_ = std::move(textures.clamp);
    smudges_ = std::move(textures.smudges);

    for (std::size_t g = 0; g < PART_GROUPS; ++g) {
        const scene::GeometryPart part = scene.geometry.part(scene::PART_NAMES[g]);
        // The range is built in the field order index count, first index, vertex count, base
        // vertex.
        geometry_[g] = {part.index_count, part.index_offset, part.vertex_count, part.vertex_offset};
        boxes_[g] = mesh_bounds(part, geometry);
    }
    // The plain materials by cartridge and part, looked up once rather than by name per frame.
    plains_.resize(discs_ * SHELL_GROUP);
    for (std::size_t i = 0; i < discs_; ++i) {
        for (std::size_t g = 0; g < SHELL_GROUP; ++g) {
            // The map is keyed by std::string, so each lookup builds a string. Doing the lookups
            // here keeps build free of them.
            const auto it = scene.discs[i].parts.find(std::string(scene::PART_NAMES[g]));
            if (it != scene.discs[i].parts.end()) {
                plains_[i * SHELL_GROUP + g] = {it->second, true};
            }
        }
    }
    // visible_ and sorted_ never exceed discs_ entries. Sizing every scratch vector here lets
    // build run without allocating.
    visible_.reserve(discs_);
    sorted_.reserve(discs_);
    distance_.assign(discs_, 0.0);
    models_.assign(discs_ * PART_GROUPS, glm::dmat4(1.0));
}

void Parts::build(const scene::Tower& tower, const scene::Scene& scene,
                  const glm::dvec3& camera_position, std::span<const glm::dmat4> cameras) {
    // Taking the smallest of the three sizes means that a tower or scene of a different length is
    // never indexed past its end. Cartridges beyond the smallest count are not drawn.
    const std::size_t count = std::min({discs_, tower.discs.size(), scene.discs.size()});
    visible_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (!tower.discs[i].visible) {
            continue;
        }
        glm::dmat4* models = &models_[i * PART_GROUPS];
        for (std::size_t g = 0; g < PART_GROUPS; ++g) {
            const auto kind = static_cast<scene::PartKind>(g);
            models[g] = tower.part_transform(i, kind, kind == scene::PartKind::Shutter);
        }
        // Every part is tested where it stands, so a pulled-out disc or a lifted shutter that
        // reaches into the view keeps its cartridge.
        bool seen = cameras.empty();
        // The loops stop at the first camera and group that may see the cartridge. With no
        // cameras, seen starts true.
        for (std::size_t c = 0; c < cameras.size() && !seen; ++c) {
            for (std::size_t g = 0; g < PART_GROUPS && !seen; ++g) {
                seen = may_be_seen(cameras[c] * models[g], boxes_[g]);
            }
        }
        if (seen) {
            visible_.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // Farthest first; an insertion sort is stable and needs no buffer.
    sorted_.assign(visible_.begin(), visible_.end());
    for (std::uint32_t i : visible_) {
        const glm::dmat4& shell = models_[i * PART_GROUPS + SHELL_GROUP];
        // The distance runs from the shell transform's translation column to the camera. It is
        // written only for visible cartridges, which are the only ones the sort reads.
        distance_[i] = glm::length(glm::dvec3(shell[3]) - camera_position);
    }
    for (std::size_t k = 1; k < sorted_.size(); ++k) {
        const std::uint32_t moving = sorted_[k];
        std::size_t j = k;
        // The strict < sorts from far to near and keeps equal distances in visible_ order. For
        // example, distances 3, 7, 7 become 7, 7, 3, with the two 7s in their original order.
        while (j > 0 && distance_[sorted_[j - 1]] < distance_[moving]) {
            sorted_[j] = sorted_[j - 1];
            --j;
        }
        sorted_[j] = moving;
    }
    const auto n = static_cast<std::uint32_t>(visible_.size());
    for (std::size_t g = 0; g < PART_GROUPS; ++g) {
        // Every group gets the same count n, starting at g × disc count.
        ranges_[g] = {static_cast<std::uint32_t>(g * discs_), n};
        // Groups from SHELL_GROUP on are written back to front. The groups below it are written in
        // cartridge order.
        const std::vector<std::uint32_t>& order = g >= SHELL_GROUP ? sorted_ : visible_;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = order[k];
            // The clamp keeps the index inside the seven slots per cartridge. For the shell and
            // later groups, the plain is then ignored, because the g < SHELL_GROUP test passes
            // null.
            const PlainEntry& plain = plains_[i * SHELL_GROUP + std::min(g, SHELL_GROUP - 1)];
            // Records are packed from the start of each group. Records past n keep older values,
            // but a draw reads only n of them.
            host_[g * discs_ + k] =
                part_instance(g, i, g < SHELL_GROUP && plain.present ? &plain.plain : nullptr,
                              scene.discs[i].shell, tower.discs[i], models_[i * PART_GROUPS + g]);
        }
    }
}

void Parts::update(WGPUQueue queue, const scene::Tower& tower, const scene::Scene& scene,
                   const glm::dvec3& camera_position, std::span<const glm::dmat4> cameras) {
    build(tower, scene, camera_position, cameras);
    // The whole array is written, including the unused records past each group's count.
    wgpuQueueWriteBuffer(queue, instances_.get(), 0, host_.data(),
                         host_.size() * sizeof(PartInstance));
}

void Parts::draw(WGPURenderPassEncoder pass, PartsPass kind, WGPUBindGroup group) const {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, group, 0, nullptr);
    // The depth pass draws groups 0 to 6 with the back-culling pipeline, then the shell with the
    // pipeline that culls nothing.
    if (kind == PartsPass::Depth) {
        wgpuRenderPassEncoderSetPipeline(pass, parts_depth_.get());
        for (std::size_t g = 0; g < SHELL_GROUP; ++g) {
            draw_group(pass, g);
        }
        wgpuRenderPassEncoderSetPipeline(pass, shell_depth_.get());
        draw_group(pass, SHELL_GROUP);
        return;
    }
    // The opaque pass draws only the groups below SHELL_GROUP, switching to each group's material
    // pipeline before its draw. The print, glint and shell pipelines are left to the caller.
    for (std::size_t g = 0; g < SHELL_GROUP; ++g) {
        wgpuRenderPassEncoderSetPipeline(pass, materials_[material_kind(g)].get());
        draw_group(pass, g);
    }
}

void Parts::draw_group(WGPURenderPassEncoder pass, std::size_t g) const {
    const InstanceRange& r = ranges_[g];
    if (r.count == 0) {
        return;
    }
    const GeometryRange& geometry = geometry_[g];
    // Both buffers are bound whole. The first index and base vertex pick the group's mesh, and the
    // first instance r.first offsets the instance index into group g's block of records.
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices_.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderSetIndexBuffer(pass, indices_.get(), WGPUIndexFormat_Uint32, 0,
                                        WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDrawIndexed(pass, geometry.index_count, r.count, geometry.first_index,
                                     static_cast<std::int32_t>(geometry.base_vertex), r.first);
}

GpuBindGroup Parts::create_bind_group(WGPUDevice device, WGPUTextureView transmission,
                                      WGPUTextureView live_colour) const {
    // This order must match PARTS_KINDS. The transmission and live-colour views are the only
    // resources that change from call to call.
    const BindResource resources[] = {instances_.get(),
                                      print_colour_.view.get(),
                                      print_normal_.view.get(),
                                      print_surface_.view.get(),
                                      shutter_ink_.view.get(),
                                      shutter_normal_.view.get(),
                                      shutter_surface_.view.get(),
                                      clamp_.view.get(),
                                      smudges_.view.get(),
                                      transmission,
                                      live_colour};
    return gpu::create_bind_group(device, layout_.get(), resources, "parts");
}

}  // namespace quorvanel::gpu
