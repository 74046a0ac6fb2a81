// Fog clouds as camera-facing sprites, drawn into the half-size clouds target.
struct Clouds {
    color: vec4f,  // fog colour, fog alpha
    shape: vec4f,  // fade start, fade length, scale, cloud clock
};

struct Cloud {
    offset: vec4f,  // centre in the world
    random: vec4f,  // size, alpha, angle and spin seeds
};

@group(1) @binding(0) var<uniform> clouds: Clouds;
@group(1) @binding(1) var<storage, read> cloudList: array<Cloud>;
@group(1) @binding(2) var cloudMap: texture_2d<f32>;
@group(1) @binding(3) var cloudSampler: sampler;

struct CloudVaryings {
    @builtin(position) position: vec4f,
    @location(0) uv: vec2f,
    @location(1) alpha: f32,
    @location(2) warp: f32,
};

@vertex
fn vertexMain(@builtin(vertex_index) index: u32, @builtin(instance_index) instance: u32) -> CloudVaryings {
    let cloud = cloudList[instance];
    var out: CloudVaryings;
    out.position = frame.projection * frame.view * vec4f(cloud.offset.xyz, 1.0);
    out.uv = vec2f(0.0);
    out.alpha = 0.0;
    out.warp = 1.0;
    return out;
}

@fragment
fn fragmentMain(in: CloudVaryings) -> @location(0) vec4f {
    let mask = textureSample(cloudMap, cloudSampler, in.uv).r * in.alpha;
    return vec4f(clouds.color.rgb * mask, mask);
}
