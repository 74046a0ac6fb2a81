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

// The box in its own space: x and y in -0.5 ... 0.5, z from the screen (0) to the far end (1).
// Four corners per face, counter-clockwise seen from outside, faces z = 1, z = 0, x = +0.5,
// x = -0.5, y = +0.5, y = -0.5.
const BOX_CORNERS = array<vec3f, 24>(
    vec3f(-0.5, -0.5, 1.0), vec3f(0.5, -0.5, 1.0), vec3f(0.5, 0.5, 1.0), vec3f(-0.5, 0.5, 1.0),
    vec3f(-0.5, -0.5, 0.0), vec3f(-0.5, 0.5, 0.0), vec3f(0.5, 0.5, 0.0), vec3f(0.5, -0.5, 0.0),
    vec3f(0.5, -0.5, 0.0), vec3f(0.5, 0.5, 0.0), vec3f(0.5, 0.5, 1.0), vec3f(0.5, -0.5, 1.0),
    vec3f(-0.5, -0.5, 0.0), vec3f(-0.5, -0.5, 1.0), vec3f(-0.5, 0.5, 1.0), vec3f(-0.5, 0.5, 0.0),
    vec3f(-0.5, 0.5, 0.0), vec3f(-0.5, 0.5, 1.0), vec3f(0.5, 0.5, 1.0), vec3f(0.5, 0.5, 0.0),
    vec3f(-0.5, -0.5, 0.0), vec3f(0.5, -0.5, 0.0), vec3f(0.5, -0.5, 1.0), vec3f(-0.5, -0.5, 1.0));
const FACE_CORNERS = array<u32, 6>(0u, 1u, 2u, 0u, 2u, 3u);
const BOX_MIN = vec3f(-0.5, -0.5, 0.0);
const BOX_MAX = vec3f(0.5, 0.5, 1.0);

@vertex
fn vertexMain(@builtin(vertex_index) index: u32) -> BeamVaryings {
    let local = BOX_CORNERS[(index / 6u) * 4u + FACE_CORNERS[index % 6u]];
    var out: BeamVaryings;
    out.position = frame.viewProjection * volume.model * vec4f(local, 1.0);
    out.local = local;
    out.camera = (volume.inverseModel * vec4f(frame.camera.xyz, 1.0)).xyz;
    return out;
}

// The history at a point of the beam: older pictures further from the screen, blurred by age,
// sliding smoothly between captures.
fn history(uv: vec2f, age: f32) -> vec3f {
    let layers = volume.history.y;
    let a = clamp(age * (layers - 2.0) - volume.history.z, 0.0, layers - 2.0);
    let n = floor(a);
    let level = 0.5 + volume.march.x * sqrt(age);
    let count = i32(layers + 0.5);
    let head = i32(volume.history.x + 0.5);
    let newer = (head - i32(n) + count) % count;
    let older = (head - i32(n) - 1 + 2 * count) % count;
    let at = flipped(uv);
    let newColour = textureSampleLevel(historyMap, historySampler, at, newer, level).rgb;
    let oldColour = textureSampleLevel(historyMap, historySampler, at, older, level).rgb;
    return mix(newColour, oldColour, a - n);
}

@fragment
fn fragmentMain(in: BeamVaryings) -> @location(0) vec4f {
    let c = in.camera;
    let d = normalize(in.local - c);
    // An axis the ray runs along never bounds it: its slab distances become very large.
    let safe = select(d, vec3f(1e-8), abs(d) < vec3f(1e-8));
    let t0 = (BOX_MIN - c) / safe;
    let t1 = (BOX_MAX - c) / safe;
    let near = min(t0, t1);
    let far = max(t0, t1);
    let entry = max(max(near.x, max(near.y, near.z)), 0.0);
    var exit = min(far.x, min(far.y, far.z));

    if (SCENE_DEPTH) {
        let uv = in.position.xy / volume.resolution.xy;
        let size = vec2i(textureDimensions(depthMap));
        let texel = clamp(vec2i(uv * vec2f(size)), vec2i(0), size - 1);
        let depth = textureLoad(depthMap, texel, 0);
        let clip = vec4f(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, depth, 1.0);
        let scene = volume.inverseClip * clip;
        exit = min(exit, dot(scene.xyz / scene.w - c, d));
    }
    if (entry >= exit) {
        discard;
    }

    let step = (exit - entry) / f32(STEPS);
    let jitter = fract(sin(dot(in.position.xy, vec2f(12.9898, 78.233))) * 43758.5453);
    let middle = c + d * (0.5 * (entry + exit));
    let swirl = vec3f(3.0 * middle.x, 3.0 * middle.y, 2.0 * middle.z - 0.35 * volume.resolution.z);
    let drift = (vec2f(valueNoise3(swirl), valueNoise3(swirl + 7.31)) - 0.5) * 0.05;
    let spread = volume.march.w;
    let threshold = volume.history.w;
    let ground = volume.march.z;

    var light = vec3f(0.0);
    for (var i = 0; i < STEPS; i++) {
        let point = c + d * (entry + (f32(i) + jitter) * step);
        let age = clamp(point.z, 0.0, 1.0);
        let uv = point.xy * (1.0 + spread) / (1.0 + spread * age) + 0.5 + drift * age;
        let inside = smoothstep(vec2f(0.0), vec2f(0.12), uv) * smoothstep(vec2f(0.0), vec2f(0.12), 1.0 - uv);
        let edge = inside.x * inside.y;
        let colour = history(uv, age);
        let luma = max(colour.r, max(colour.g, colour.b));
        let density = smoothstep(threshold, threshold + 0.25, luma) * edge * pow(1.0 - age, 1.2)
            * smoothstep(0.0, 0.04, age) * smoothstep(ground, ground + 0.1, point.y);
        light += colour * density;
    }
    return vec4f(clampLight(light * step * volume.march.y), 1.0);
}
