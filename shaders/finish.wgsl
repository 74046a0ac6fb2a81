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

const TAPS = 40;
const GOLDEN_ANGLE = 2.39996323;
const LUMA = vec3f(0.2126, 0.7152, 0.0722);

// sRGB primaries to Rec. 2020 and back, and the AgX inset and outset, by columns.
const SRGB_TO_REC2020 = mat3x3f(vec3f(0.6274, 0.0691, 0.0164), vec3f(0.3293, 0.9195, 0.0880),
                                vec3f(0.0433, 0.0113, 0.8956));
const REC2020_TO_SRGB = mat3x3f(vec3f(1.6605, -0.1246, -0.0182), vec3f(-0.5876, 1.1329, -0.1006),
                                vec3f(-0.0728, -0.0083, 1.1187));
const AGX_INSET = mat3x3f(vec3f(0.856627153315983, 0.137318972929847, 0.11189821299995),
                          vec3f(0.0951212405381588, 0.761241990602591, 0.0767994186031903),
                          vec3f(0.0482516061458583, 0.101439036467562, 0.811302368396859));
const AGX_OUTSET = mat3x3f(vec3f(1.1271005818144368, -0.1413297634984383, -0.14132976349843826),
                           vec3f(-0.11060664309660323, 1.157823702216272, -0.11060664309660294),
                           vec3f(-0.016493938717834573, -0.016493938717834257, 1.2519364065950405));
const AGX_MIN_EV = -12.47393;
const AGX_MAX_EV = 4.026069;

// View-space z (negative in front of the camera) of the depth texel under uv.
fn viewZ(uv: vec2f) -> f32 {
    let size = vec2i(textureDimensions(depthMap));
    let texel = clamp(vec2i(uv * vec2f(size)), vec2i(0), size - 1);
    let z = textureLoad(depthMap, texel, 0);
    let near = finish.clip.x;
    let far = finish.clip.y;
    return near * far / ((far - near) * z - far);
}

// Signed blur radius: in front of the focus distance or behind it.
fn blurAt(uv: vec2f) -> f32 {
    return clamp((finish.lens.x + viewZ(uv)) * finish.lens.y, -finish.lens.z, finish.lens.z);
}

fn agxContrast(x: vec3f) -> vec3f {
    let x2 = x * x;
    let x4 = x2 * x2;
    return 15.5 * x4 * x2 - 40.14 * x4 * x + 31.96 * x4 - 6.868 * x2 * x + 0.4298 * x2
        + 0.1191 * x - 0.00232;
}

fn agx(colour: vec3f) -> vec3f {
    var x = AGX_INSET * (SRGB_TO_REC2020 * colour);
    x = clamp((log2(max(x, vec3f(1e-10))) - AGX_MIN_EV) / (AGX_MAX_EV - AGX_MIN_EV), vec3f(0.0),
              vec3f(1.0));
    x = AGX_OUTSET * agxContrast(x);
    x = pow(max(x, vec3f(0.0)), vec3f(2.2));
    return clamp(REC2020_TO_SRGB * x, vec3f(0.0), vec3f(1.0));
}

fn srgbEncode(x: vec3f) -> vec3f {
    return select(1.055 * pow(x, vec3f(0.41666)) - 0.055, 12.92 * x, x <= vec3f(0.0031308));
}

fn depthOfField(uv: vec2f) -> vec3f {
    let centre = textureSampleLevel(colorMap, linearSampler, uv, 0.0).rgb;
    let blur = blurAt(uv);
    let radius = abs(blur);
    if (radius * 0.4 * finish.resolution.x < 0.25) {
        return centre;
    }
    let stretch = vec2f(1.0, finish.clip.z);
    var sum = centre;
    var weights = 0.0;
    for (var i = 0; i < TAPS; i++) {
        let r = sqrt((f32(i) + 0.5) / f32(TAPS)) * 0.4;
        let angle = f32(i) * GOLDEN_ANGLE;
        let q = uv + vec2f(cos(angle), sin(angle)) * r * stretch * blur;
        let reach = abs(blurAt(q)) * 0.4 + 1e-6;
        let weight = smoothstep(0.5 * r * radius, r * radius, reach);
        sum += weight * textureSampleLevel(colorMap, linearSampler, q, 0.0).rgb;
        weights += weight;
    }
    return sum / (1.0 + weights);
}

@fragment
fn fragmentMain(in: Fullscreen) -> @location(0) vec4f {
    var c = agx(depthOfField(in.uv) * finish.clip.w);
    c = srgbEncode(c);
    c = mix(vec3f(dot(c, LUMA)), c, finish.grade.y);
    c = clamp((c - 0.5) * finish.grade.x + 0.5, vec3f(0.0), vec3f(1.0));

    var grain = finish.grade.z;
    if (dot(c, LUMA) >= 0.9) {
        grain *= 0.5;
    }
    let p = vec2f(in.position.x, finish.resolution.y - in.position.y) + finish.lens.w;
    let noise = fract(sin(dot(p, vec2f(12.9898, 78.233))) * 43758.5453);
    c += (noise - 0.5) * 2.0 * grain;

    let o = (in.uv - 0.5) * finish.grade.w;
    c *= 1.0 - finish.resolution.z * dot(o, o) * 2.0;
    return vec4f(c, 1.0);
}
