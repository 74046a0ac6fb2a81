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

// Distance from the camera of the depth texel under uv.
fn distanceAt(uv: vec2f) -> f32 {
    let size = vec2i(textureDimensions(depthMap));
    let texel = clamp(vec2i(uv * vec2f(size)), vec2i(0), size - 1);
    let z = textureLoad(depthMap, texel, 0);
    let near = composite.range.z;
    let far = composite.range.w;
    return -(near * far / ((far - near) * z - far));
}

fn screenBlend(a: vec3f, b: vec3f) -> vec3f {
    return 1.0 - (1.0 - a) * (1.0 - b);
}

@fragment
fn fragmentMain(in: Fullscreen) -> @location(0) vec4f {
    var c = textureSampleLevel(colorMap, linearSampler, in.uv, 0.0).rgb
        + textureSampleLevel(beamMap, linearSampler, in.uv, 0.0).rgb;
    let d = distanceAt(in.uv);
    let glow = smoothstep(0.02, 0.35, max(c.r, max(c.g, c.b)));
    let start = composite.range.x;
    let farFog = smoothstep(start, start + composite.range.y, d) * (1.0 - 0.75 * glow);
    let nearFog = smoothstep(start - 0.15, start + 0.6, d) * composite.fogColor.w;
    let amount = max(nearFog, farFog) * composite.cloudTint.w;

    let cloud = textureSampleLevel(cloudMap, linearSampler, in.uv, 0.0).a;
    let layer = i32(composite.history.x + 0.5);
    let videoLight = textureSampleLevel(historyMap, linearSampler, in.uv, layer, 4.5).rgb;
    let cloudColour = screenBlend(composite.fogColor.rgb,
                                  cloud * cloud * 1.8 * (0.6 * composite.cloudTint.rgb + 1.4 * videoLight));
    c = mix(c, screenBlend(c, cloudColour), amount);
    c = mix(c, composite.fogColor.rgb, farFog * composite.cloudTint.w * 0.35);
    return vec4f(c, 1.0);
}
