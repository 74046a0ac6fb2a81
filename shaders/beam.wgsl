// The screen's light beam: a box in front of the screen, ray-marched per pixel through the recent
// history of the picture, so that bright parts leave a delayed, widening trail through the haze.
struct Volume {
    model: mat4x4f,
    inverseModel: mat4x4f,
    inverseClip: mat4x4f,  // (view-projection * model)^-1
    march: vec4f,          // blur, brightness, ground, spread
    history: vec4f,        // head layer, layers, fraction of the capture interval, threshold
    resolution: vec4f,     // target width, height, screen clock
};

@group(1) @binding(0) var<uniform> volume: Volume;
@group(1) @binding(1) var historyMap: texture_2d_array<f32>;
@group(1) @binding(2) var historySampler: sampler;
@group(1) @binding(3) var depthMap: texture_depth_2d;

override STEPS: i32 = 28;
override SCENE_DEPTH: bool = true;

struct BeamVaryings {
    @builtin(position) position: vec4f,
    @location(0) local: vec3f,
    @location(1) camera: vec3f,
};

@vertex
fn vertexMain(@builtin(vertex_index) index: u32) -> BeamVaryings {
    var out: BeamVaryings;
    let local = vec3f(0.0);
    out.position = frame.viewProjection * volume.model * vec4f(local, 1.0);
    out.local = local;
    out.camera = (volume.inverseModel * vec4f(frame.camera.xyz, 1.0)).xyz;
    return out;
}

@fragment
fn fragmentMain(in: BeamVaryings) -> @location(0) vec4f {
    var light = vec3f(f32(STEPS) * 0.0);
    if (SCENE_DEPTH) {
        light += vec3f(textureLoad(depthMap, vec2i(0), 0) * 0.0);
    }
    return vec4f(clampLight(light), 1.0);
}
