// Converts one decoded picture from its luma and half-size chroma planes into RGB. The clip's
// transfer function stays in the values: the screen shows the picture as it was encoded.
struct Conversion {
    kind: vec4f,  // BT.601 (1) or BT.709 (0), full range (1) or limited (0)
};

@group(0) @binding(0) var<uniform> conversion: Conversion;
@group(0) @binding(1) var lumaMap: texture_2d<f32>;
@group(0) @binding(2) var chromaMap: texture_2d<f32>;
@group(0) @binding(3) var videoSampler: sampler;

struct Fullscreen {
    @builtin(position) position: vec4f,
    @location(0) uv: vec2f,
};

@vertex
fn vertex_fullscreen(@builtin(vertex_index) index: u32) -> Fullscreen {
    let corner = vec2f(f32((index << 1u) & 2u), f32(index & 2u));
    var out: Fullscreen;
    out.position = vec4f(corner * 2.0 - 1.0, 0.0, 1.0);
    out.uv = vec2f(corner.x, 1.0 - corner.y);
    return out;
}

@fragment
fn fragment(in: Fullscreen) -> @location(0) vec4f {
    let luma = textureSampleLevel(lumaMap, videoSampler, in.uv, 0.0).r;
    let chroma = textureSampleLevel(chromaMap, videoSampler, in.uv, 0.0).rg;
    var y: f32;
    var uv: vec2f;
    if (conversion.kind.y > 0.5) {
        y = luma;
        uv = chroma - 128.0 / 255.0;
    } else {
        y = (luma - 16.0 / 255.0) * (255.0 / 219.0);
        uv = (chroma - 128.0 / 255.0) * (255.0 / 224.0);
    }
    let u = uv.x;
    let v = uv.y;
    var rgb: vec3f;
    if (conversion.kind.x > 0.5) {
        rgb = vec3f(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);
    } else {
        rgb = vec3f(y + 1.5748 * v, y - 0.1873 * u - 0.4681 * v, y + 1.8556 * u);
    }
    return vec4f(saturate(rgb), 1.0);
}
