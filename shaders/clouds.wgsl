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

const CLOUD_CORNERS = array<vec2f, 6>(vec2f(0.0, 0.0), vec2f(1.0, 0.0), vec2f(0.0, 1.0),
                                      vec2f(0.0, 1.0), vec2f(1.0, 0.0), vec2f(1.0, 1.0));

@vertex
fn vertexMain(@builtin(vertex_index) index: u32, @builtin(instance_index) instance: u32) -> CloudVaryings {
    let cloud = cloudList[instance];
    let corner = CLOUD_CORNERS[index];
    let clock = clouds.shape.w;
    let angle = 2.0 * PI * cloud.random.z + clock * (2.0 * cloud.random.w - 1.0) * 0.17;
    let c = cos(angle);
    let s = sin(angle);
    let offset = corner - 0.5;
    let turned = vec2f(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
    let size = clouds.shape.z * mix(0.5, 1.5, cloud.random.x);
    // In view space, so that the sprite always faces the camera.
    let centre = frame.view * vec4f(cloud.offset.xyz, 1.0);
    let position = vec4f(centre.xy + turned * size, centre.zw);
    let distance = -centre.z;
    let alpha = clouds.color.a * mix(0.5, 1.0, cloud.random.y) * 0.1
        * smoothstep(clouds.shape.x, clouds.shape.x + clouds.shape.y, distance);

    var out: CloudVaryings;
    out.uv = corner;
    out.alpha = alpha;
    out.warp = 1.0 + (valueNoise3(0.55 * cloud.offset.xyz + 0.15 * clock) * 2.0 - 1.0) * 0.1;
    if (alpha < 0.002) {
        out.position = vec4f(2.0, 2.0, 2.0, 1.0);  // outside the view volume: dropped
    } else {
        out.position = frame.projection * position;
    }
    return out;
}

@fragment
fn fragmentMain(in: CloudVaryings) -> @location(0) vec4f {
    let uv = (in.uv - 0.5) * in.warp + 0.5;
    let edges = smoothstep(0.0, 0.3, in.uv.x) * smoothstep(0.0, 0.3, 1.0 - in.uv.x)
        * smoothstep(0.0, 0.3, in.uv.y) * smoothstep(0.0, 0.3, 1.0 - in.uv.y);
    let mask = textureSample(cloudMap, cloudSampler, uv).r * edges;
    let alpha = mask * in.alpha;
    return vec4f(clampLight(clouds.color.rgb * alpha), alpha);
}
