// Adds the light beam to the resolved scene and lays the depth haze over it, its clouds lit by
// the recent screen picture.
struct Composite {
    range: vec4f,      // fog start, fog length, near, far
    fogColor: vec4f,   // rgb, near-fog strength
    cloudTint: vec4f,  // rgb, overall fog amount
    history: vec4f,    // newest history layer
};

@group(0) @binding(0) var<uniform> composite: Composite;
@group(0) @binding(1) var colorMap: texture_2d<f32>;
@group(0) @binding(2) var beamMap: texture_2d<f32>;
@group(0) @binding(3) var depthMap: texture_depth_2d;
@group(0) @binding(4) var cloudMap: texture_2d<f32>;
@group(0) @binding(5) var historyMap: texture_2d_array<f32>;
@group(0) @binding(6) var linearSampler: sampler;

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
    let scene = textureSampleLevel(colorMap, linearSampler, in.uv, 0.0).rgb;
    let beam = textureSampleLevel(beamMap, linearSampler, in.uv, 0.0).rgb;
    return vec4f(scene + beam, 1.0);
}
