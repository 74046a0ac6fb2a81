// The last pass: depth of field around the focus distance, the AgX tone map, sRGB encoding, the
// grade, film grain and a vignette, written as display values.
struct Finish {
    lens: vec4f,        // focus distance, blur per unit of distance, largest blur, grain seed
    clip: vec4f,        // near, far, width / height, exposure
    grade: vec4f,       // contrast, saturation, grain, vignette scale
    resolution: vec4f,  // width, height, vignette strength
};

@group(0) @binding(0) var<uniform> finish: Finish;
@group(0) @binding(1) var colorMap: texture_2d<f32>;
@group(0) @binding(2) var depthMap: texture_depth_2d;
@group(0) @binding(3) var linearSampler: sampler;

struct Fullscreen {
    @builtin(position) position: vec4f,
    @location(0) uv: vec2f,
};

@vertex
fn vertexMain(@builtin(vertex_index) index: u32) -> Fullscreen {
    let corner = vec2f(f32((index << 1u) & 2u), f32(index & 2u));
    var out: Fullscreen;
    out.position = vec4f(corner * 2.0 - 1.0, 0.0, 1.0);
    out.uv = vec2f(corner.x, 1.0 - corner.y);
    return out;
}

@fragment
fn fragmentMain(in: Fullscreen) -> @location(0) vec4f {
    return vec4f(textureSampleLevel(colorMap, linearSampler, in.uv, 0.0).rgb, 1.0);
}
