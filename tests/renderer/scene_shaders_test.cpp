// The scene's WGSL modules against their reflection records, the host records and the layouts the
// renderer binds them with.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <korvanta/shader_sources.h>

#include "device_checks.h"
#include "gpu/scene_uniforms.h"
#include "gpu/shader_modules.h"
#include "gpu/uniform_blocks.h"
#include "shader_compilation.h"
#include "wgsl_layout.h"

namespace quorvanel::gpu {
namespace {

namespace t = korvanta::gpu::testing;
using testing::WgslLayouts;

// In struct A, w (a vec2, align 8) starts at 8 and x at 16. That makes 20 bytes, rounded up to A's
// alignment of 8, giving 24.
TEST(WgslLayout, FollowsTheLanguagesAlignmentRules) {
    // Offsets worked out by hand from the alignment and size tables of the WGSL standard.
    const WgslLayouts layouts(R"(
        struct A { u: f32, v: f32, w: vec2<f32>, x: f32, };
        struct B { a: vec2f, b: vec3f, c: f32, d: f32, e: A, f: vec3f, g: array<A, 3>, h: i32, };
        struct C { m: mat3x3f, s: f32, n: mat2x2f, };  // a comment: with { braces }
    )");
    // The comment after C contains a colon and braces, so C reads with three members only if
    // comments are skipped.
    const auto a = layouts.type("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->align, 8u);
    EXPECT_EQ(a->size, 24u);
    const auto b = layouts.type("B");
    ASSERT_TRUE(b);
    // In B: a takes 0..8, and b (a vec3, align 16) starts at 16 and ends at 28. c sits at 28 and d
    // at 32. e (A, align 8) starts at 40 and ends at 64. f starts at 64 and ends at 76. g (align
    // 8) starts at 80, and h at 152.
    const std::uint32_t b_offsets[] = {0, 16, 28, 32, 40, 64, 80, 152};
    ASSERT_EQ(b->members.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(b->members[i].offset, b_offsets[i]) << b->members[i].name;
    }
    // The array stride is A's size rounded to its alignment, 24, so three elements take 72 bytes.
    // The struct ends at 156, and rounding to B's alignment of 16 (from its vec3 members) gives
    // 160.
    EXPECT_EQ(b->members[6].size, 72u);
    EXPECT_EQ(b->size, 160u);
    const auto c = layouts.type("C");
    ASSERT_TRUE(c);
    // mat3x3f occupies 48 bytes, so s sits at 48. mat2x2f aligns to 8 and starts at 56, ending at
    // 72. C's alignment of 16 rounds that to 80.
    EXPECT_EQ(c->members[1].offset, 48u);
    EXPECT_EQ(c->members[2].offset, 56u);
    EXPECT_EQ(c->size, 80u);
}

// Every resource a module declares has its record, and every record with members describes the
// struct that the source declares for it, offsets and sizes as the language lays them out.
TEST(ShaderReflection, RecordsMatchTheDeclarations) {
    // Resources and records are matched by name in both directions: the counts must agree, and
    // each declared resource needs a record with the same group and binding.
    for (const ShaderModuleInfo& info : shader_modules()) {
        SCOPED_TRACE(std::string(info.label));
        const WgslLayouts layouts(info.source);
        const auto resources = layouts.resources();
        EXPECT_EQ(resources.size(), info.bindings.size());
        for (const auto& r : resources) {
            bool found = false;
            for (const ShaderBinding& b : info.bindings) {
                if (b.name == r.name) {
                    found = true;
                    EXPECT_EQ(b.group, r.group) << r.name;
                    EXPECT_EQ(b.binding, r.binding) << r.name;
                }
            }
            EXPECT_TRUE(found) << r.name << " has no record";
        }
        for (const ShaderBinding& b : info.bindings) {
            const auto type_name = layouts.variable_type(std::string(b.name));
            // Records with neither a uniform size nor members have no struct to compare and are
            // skipped.
            if (b.uniform_size == 0 && b.members.empty()) {
                continue;
            }
            ASSERT_TRUE(type_name) << b.name;
            const auto type = layouts.type(*type_name);
            ASSERT_TRUE(type) << *type_name;
            // A record with members but a zero uniform size still has its members checked, just
            // not its total size.
            if (b.uniform_size != 0) {
                EXPECT_EQ(type->size, b.uniform_size) << b.name;
            }
            ASSERT_EQ(type->members.size(), b.members.size()) << b.name;
            for (std::size_t i = 0; i < b.members.size(); ++i) {
                EXPECT_EQ(type->members[i].name, b.members[i].name) << b.name;
                EXPECT_EQ(type->members[i].offset, b.members[i].offset) << b.members[i].name;
                EXPECT_EQ(type->members[i].size, b.members[i].size) << b.members[i].name;
            }
        }
    }
}

// If the file cannot be opened, nothing is extracted and the result is an empty string. That is
// why the caller asserts the preludes are not empty.
std::string shader_file(const char* name) {
    std::ifstream in(std::string(SHADERS_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shared preludes stand verbatim at the head of the modules that use them, the common one
// first, and nowhere else.
TEST(ShaderPreludes, StandVerbatimAtTheHeadOfTheirModules) {
    // An empty prelude would make every prefix comparison pass trivially.
    const std::string common = shader_file("common.wgsl");
    const std::string frame = shader_file("frame.wgsl");
    ASSERT_FALSE(common.empty());
    ASSERT_FALSE(frame.empty());
    struct Case {
        const char* module;
        bool common, frame;
    };
    const Case cases[] = {
        {"environment", true, false}, {"beam", true, true},   {"floor", true, true},
        {"clouds", true, true},       {"parts", true, true},  {"screen", true, true},
        {"video", false, false},      {"composite", false, false}, {"finish", false, false},
        {"mipmap", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Each module's source must be exactly the common prelude, then the frame prelude, for the
        // modules that use them, followed by the module's own file.
        const std::string_view text = shader_module(c.module).source;
        std::string head;
        if (c.common) {
            head += common;
        }
        if (c.frame) {
            head += frame;
        }
        EXPECT_EQ(text.substr(0, head.size()), head);
        const std::string_view own = text.substr(head.size());
        // One declaration from each prelude serves as a marker; finding either in the remainder
        // means that prelude appears a second time.
        EXPECT_EQ(own.find("fn clampLight("), std::string_view::npos);
        EXPECT_EQ(own.find("struct Frame {"), std::string_view::npos);
        EXPECT_EQ(own, shader_file((std::string(c.module) + ".wgsl").c_str()));
    }
}

// A C++ field name and its byte offset taken with offsetof.
struct HostField {
    const char* name;
    std::size_t offset;
};

// The module to load, the WGSL struct name, the host struct's sizeof and its members in
// declaration order.
struct HostRecord {
    const char* module;
    const char* wgsl;
    std::size_t size;
    std::vector<HostField> members;
};

// The field name is stringified, so each WGSL member must carry exactly the C++ field's name.
#define MEMBER(type, name) HostField{#name, offsetof(uniforms::type, name)}

// The host records are written as bytes into the buffers of these structs.
TEST(ShaderReflection, HostRecordsLayOutAsTheirStructs) {
    const HostRecord records[] = {
        {"finish", "Finish", sizeof(uniforms::Finish),
         {MEMBER(Finish, lens), MEMBER(Finish, clip), MEMBER(Finish, grade),
          MEMBER(Finish, resolution)}},
        {"composite", "Composite", sizeof(uniforms::Composite),
         {MEMBER(Composite, range), MEMBER(Composite, fogColor), MEMBER(Composite, cloudTint),
          MEMBER(Composite, history)}},
        {"beam", "Volume", sizeof(uniforms::Volume),
         {MEMBER(Volume, model), MEMBER(Volume, inverseModel), MEMBER(Volume, inverseClip),
          MEMBER(Volume, march), MEMBER(Volume, history), MEMBER(Volume, resolution)}},
        {"floor", "Floor", sizeof(uniforms::Floor),
         {MEMBER(Floor, model), MEMBER(Floor, reflection), MEMBER(Floor, color),
          MEMBER(Floor, spot), MEMBER(Floor, screen), MEMBER(Floor, beam)}},
        {"screen", "Screen", sizeof(uniforms::Screen),
         {MEMBER(Screen, model), MEMBER(Screen, picture), MEMBER(Screen, size)}},
        {"clouds", "Clouds", sizeof(uniforms::Clouds),
         {MEMBER(Clouds, color), MEMBER(Clouds, shape)}},
        {"clouds", "Cloud", sizeof(uniforms::Cloud),
         {MEMBER(Cloud, offset), MEMBER(Cloud, random)}},
        {"video", "Conversion", sizeof(uniforms::Conversion), {MEMBER(Conversion, kind)}},
    };
    // Only total size, member names and offsets are compared here, not member sizes. The clouds
    // module is checked twice, once for each of its two structs.
    for (const HostRecord& r : records) {
        SCOPED_TRACE(r.wgsl);
        const WgslLayouts layouts(korvanta::shaders::get(r.module));
        const auto type = layouts.type(r.wgsl);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->size, r.size);
        ASSERT_EQ(type->members.size(), r.members.size());
        for (std::size_t i = 0; i < r.members.size(); ++i) {
            EXPECT_EQ(type->members[i].name, r.members[i].name);
            EXPECT_EQ(type->members[i].offset, r.members[i].offset) << r.members[i].name;
        }
    }
}

#undef MEMBER

// The frame block and the part record, as the renderer lists its own structs' members, against
// every module that declares them.
TEST(ShaderReflection, FrameAndPartRecordsLayOutAsTheirStructs) {
    // Modules that do not declare the struct are skipped. Each one that does must match the host
    // layout, and at least one must declare it.
    for (const HostStruct& host : HOST_STRUCTS) {
        SCOPED_TRACE(std::string(host.name));
        int declared = 0;
        for (const ShaderModuleInfo& info : shader_modules()) {
            const WgslLayouts layouts(info.source);
            const auto type = layouts.type(std::string(host.name));
            if (!type) {
                continue;
            }
            ++declared;
            EXPECT_EQ(type->size, host.size) << info.label;
            ASSERT_EQ(type->members.size(), host.members.size()) << info.label;
            for (std::size_t i = 0; i < host.members.size(); ++i) {
                EXPECT_EQ(type->members[i].name, host.members[i].name) << info.label;
                EXPECT_EQ(type->members[i].offset, host.members[i].offset) << host.members[i].name;
                EXPECT_EQ(type->members[i].size, host.members[i].size) << host.members[i].name;
            }
        }
        EXPECT_GE(declared, 1);
    }
}

// The query itself is checked on a module that must warn: a derivative in divergent flow under a
// diagnostic lowered to a warning.
TEST(SceneShaders, CompileWithoutErrorsOrWarnings) {
    const GpuContext ctx = t::make_context();
    {
        static constexpr std::string_view warns = R"(diagnostic(warning, derivative_uniformity);
@fragment fn main(@location(0) x: f32) -> @location(0) vec4f {
    var d = 0.0;
    if (x > 0.5) {
        d = dpdx(x);
    }
    return vec4f(d);
}
)";
        const GpuShaderModule module =
            create_shader_module(ctx.device.get(), false, {{}, warns, "warns"});
        const auto messages = testing::compiler_messages(ctx, module.get());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].type, WGPUCompilationMessageType_Warning);
        EXPECT_EQ(messages[0].line, 5u);
        EXPECT_NE(messages[0].text.find("uniform"), std::string::npos) << messages[0].text;
    }
    // Any message for a real module, including a warning, fails the test with its label and line.
    for (const ShaderModuleInfo& info : shader_modules()) {
        const GpuShaderModule module = create_shader_module(ctx.device.get(), false, info);
        for (const auto& m : testing::compiler_messages(ctx, module.get())) {
            ADD_FAILURE() << info.label << ":" << m.line << ": " << m.text;
        }
    }
}

// Built once, on first call, into a static local. The keys view string literals, so they live as
// long as the map. Each list gives the kind code of every binding of that layout, in order. The
// probes in the other test pass the same lists.
const std::map<std::string_view, std::vector<std::uint8_t>>& layout_kinds() {
    static const std::map<std::string_view, std::vector<std::uint8_t>> kinds = {
        {"scene", {6, 3, 4, 1, 1, 1, 4}},
        {"parts", {5, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1}},
        {"floor", {6, 1, 1, 1, 1, 1, 4, 4}},
        {"clouds", {6, 5, 1, 4}},
        {"screen", {6, 1, 4}},
        {"beam", {6, 2, 4, 0}},
        {"video", {6, 1, 1, 4}},
        {"composite", {6, 1, 1, 0, 1, 2, 4}},
        {"finish", {6, 1, 0, 4}},
    };
    return kinds;
}

// An empty fragment makes a vertex-only pipeline, and an empty depth leaves depth state off.
// part_vertices adds the 32-byte vertex layout.
struct PipelineCase {
    const char* label;
    const char* module;
    const char* vertex;
    std::optional<std::string_view> fragment;
    std::vector<std::string_view> layouts;
    std::optional<WGPUTextureFormat> depth;
    std::uint32_t samples;
    bool part_vertices;
    std::vector<OverrideConstant> constants;
};

// Each pipeline the renderer makes, with its layouts, depth, samples and overrides: the modules'
// entry points and bindings must fit them.
TEST(SceneShaders, EveryPipelineValidatesAgainstItsLayouts) {
    const GpuContext ctx = t::make_context();
    const auto d32 = WGPUTextureFormat_Depth32Float;
    const auto d24 = WGPUTextureFormat_Depth24Plus;
    const std::vector<std::string_view> parts = {"scene", "parts"};
    // Vertex-only cases use Depth32Float with one sample; the colour cases that have depth use
    // Depth24Plus with four samples. Beam is built with explicit overrides, with none, so its
    // defaults must be valid, and as a multisampled depth-tested variant.
    const PipelineCase cases[] = {
        {"parts depth", "parts", "vertexPart", std::nullopt, parts, d32, 1, true, {}},
        {"glint", "parts", "vertexPart", "fragmentGlint", parts, d24, 4, true, {}},
        {"fragmentDisc", "parts", "vertexPart", "fragmentDisc", parts, d24, 4, true, {}},
        {"fragmentStandard", "parts", "vertexPart", "fragmentStandard", parts, d24, 4, true, {}},
        {"fragmentClamp", "parts", "vertexPart", "fragmentClamp", parts, d24, 4, true, {}},
        {"fragmentShutter", "parts", "vertexPart", "fragmentShutter", parts, d24, 4, true, {}},
        {"print", "parts", "vertexPart", "fragmentPrint", parts, d24, 4, true, {}},
        {"shell", "parts", "vertexPart", "fragmentShell", parts, d24, 4, true, {}},
        {"floor depth", "floor", "vertexMain", std::nullopt, {"scene", "floor"}, d32, 1, false, {}},
        {"floor", "floor", "vertexMain", "fragmentMain", {"scene", "floor"}, d24, 4, false, {}},
        {"clouds", "clouds", "vertexMain", "fragmentMain", {"scene", "clouds"}, {}, 1, false, {}},
        {"beam", "beam", "vertexMain", "fragmentMain", {"scene", "beam"}, {}, 1, false,
         {{"SCENE_DEPTH", 1}, {"STEPS", 28}}},
        {"beam defaults", "beam", "vertexMain", "fragmentMain", {"scene", "beam"}, {}, 1, false,
         {}},
        {"reflected beam", "beam", "vertexMain", "fragmentMain", {"scene", "beam"}, d24, 4, false,
         {{"SCENE_DEPTH", 0}, {"STEPS", 16}}},
        {"fragmentCapture", "screen", "vertexFullscreen", "fragmentCapture", {"scene", "screen"},
         {}, 1, false, {}},
        {"fragmentColour", "screen", "vertexFullscreen", "fragmentColour", {"scene", "screen"},
         {}, 1, false, {}},
        {"screen picture", "screen", "vertexScreen", "fragmentScreen", {"scene", "screen"}, d24,
         4, false, {}},
        {"screen picture depth", "screen", "vertexScreen", std::nullopt, {"scene", "screen"}, d32,
         1, false, {}},
        {"video", "video", "vertex_fullscreen", "fragment", {"video"}, {}, 1, false, {}},
        {"composite", "composite", "vertexMain", "fragmentMain", {"composite"}, {}, 1, false, {}},
    };
    // The attributes are two Float32x3 values at offsets 0 and 12 and a Float32x2 at 24, at
    // locations 0 to 2. Together they fill the 32-byte stride given below.
    const WGPUVertexAttribute attributes[] = {
        {nullptr, WGPUVertexFormat_Float32x3, 0, 0},
        {nullptr, WGPUVertexFormat_Float32x3, 12, 1},
        {nullptr, WGPUVertexFormat_Float32x2, 24, 2},
    };
    // Layouts are made once and shared by every case. at() throws if a case names a layout that is
    // not in layout_kinds.
    std::map<std::string_view, GpuBindGroupLayout> layouts;
    for (const auto& [name, kinds] : layout_kinds()) {
        layouts.emplace(name, create_bind_group_layout(ctx.device.get(), kinds, name));
    }
    for (const PipelineCase& c : cases) {
        // Each case gets its own validation scope, pushed before the module is created, so errors
        // from module creation or the pipeline are reported under that case's label.
        wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
        const GpuShaderModule module =
            create_shader_module(ctx.device.get(), false, shader_module(c.module));
        std::vector<WGPUBindGroupLayout> groups;
        for (std::string_view l : c.layouts) {
            groups.push_back(layouts.at(l).get());
        }
        WGPUPipelineLayoutDescriptor ld{};
        // A layout's position in c.layouts becomes its group number.
        ld.bindGroupLayoutCount = groups.size();
        ld.bindGroupLayouts = groups.data();
        const GpuPipelineLayout layout(wgpuDeviceCreatePipelineLayout(ctx.device.get(), &ld));
        PipelineSpec spec{.vertex_entry = c.vertex,
                          .fragment_entry = c.fragment,
                          .constants = c.constants,
                          .label = c.label,
                          .sample_count = c.samples};
        if (c.depth) {
            spec.depth = DepthState{.format = *c.depth, .compare = WGPUCompareFunction_LessEqual};
        }
        if (c.part_vertices) {
            spec.vertex_layout = VertexLayout{32, attributes};
        }
        const GpuRenderPipeline pipeline =
            create_render_pipeline(ctx.device.get(), module.get(), layout.get(), spec);
        EXPECT_EQ(testing::pop_validation(ctx), "") << c.label;
    }

    // The finish pipeline goes through create_shader_pipeline with a BGRA8Unorm target rather than
    // the generic path above, so it is checked separately.
    wgpuDevicePushErrorScope(ctx.device.get(), WGPUErrorFilter_Validation);
    const WGPUBindGroupLayout finish[] = {layouts.at("finish").get()};
    const GpuRenderPipeline pipeline = create_shader_pipeline(
        ctx.device.get(), false, shader_module("finish"), WGPUTextureFormat_BGRA8Unorm,
        {.fragment_entry = "fragmentMain", .layouts = finish, .vertex_entry = "vertexMain"});
    EXPECT_EQ(testing::pop_validation(ctx), "") << "finish";
}

}  // namespace
}  // namespace quorvanel::gpu
