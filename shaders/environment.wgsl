// Prefilters the equirectangular studio picture into one face and level of the environment cube:
// level 0 is the picture itself, the others the GGX lobe of their roughness, importance-sampled.
struct Prefilter {
    face: f32,  // 0 ... 5: +X, -X, +Y, -Y, +Z, -Z
    roughness: f32,
    size: f32,  // texels along the face's side
    sourceLevels: f32,  // mip levels of the source picture
};

@group(0) @binding(0) var<uniform> prefilter: Prefilter;
@group(0) @binding(1) var source: texture_2d<f32>;
@group(0) @binding(2) var sourceSampler: sampler;

const SAMPLE_COUNT = 256u;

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

fn faceDirection(face: f32, uv: vec2f) -> vec3f {
    let u = uv.x;
    let v = uv.y;
    var d: vec3f;
    if (face < 0.5) {
        d = vec3f(1.0, -v, -u);
    } else if (face < 1.5) {
        d = vec3f(-1.0, -v, u);
    } else if (face < 2.5) {
        d = vec3f(u, 1.0, v);
    } else if (face < 3.5) {
        d = vec3f(u, -1.0, -v);
    } else if (face < 4.5) {
        d = vec3f(u, -v, 1.0);
    } else {
        d = vec3f(-u, -v, -1.0);
    }
    return normalize(d);
}

fn sampleSource(d: vec3f, level: f32) -> vec3f {
    let s = atan2(d.z, d.x) * (0.5 / PI) + 0.5;
    let t = asin(clamp(d.y, -1.0, 1.0)) / PI + 0.5;
    return textureSampleLevel(source, sourceSampler, vec2f(s, 1.0 - t), level).rgb;
}

fn radicalInverse(i: u32) -> f32 {
    return f32(reverseBits(i)) * 2.3283064365386963e-10;
}

@fragment
fn fragmentMain(in: Fullscreen) -> @location(0) vec4f {
    let n = faceDirection(prefilter.face, in.uv * 2.0 - 1.0);
    if (prefilter.roughness < 0.001) {
        return vec4f(sampleSource(n, 0.0), 1.0);
    }
    let alpha = prefilter.roughness * prefilter.roughness;
    let alpha2 = alpha * alpha;
    var up = vec3f(0.0, 0.0, 1.0);
    if (abs(n.z) >= 0.999) {
        up = vec3f(1.0, 0.0, 0.0);
    }
    let tangent = normalize(cross(up, n));
    let bitangent = cross(n, tangent);
    let sourceSize = vec2f(textureDimensions(source, 0));
    let texelSolidAngle = 4.0 * PI / (sourceSize.x * sourceSize.y);
    var sum = vec3f(0.0);
    var weight = 0.0;
    for (var i = 0u; i < SAMPLE_COUNT; i++) {
        let xi = vec2f(f32(i) / f32(SAMPLE_COUNT), radicalInverse(i));
        let phi = 2.0 * PI * xi.x;
        let cosTheta = sqrt((1.0 - xi.y) / (1.0 + (alpha2 - 1.0) * xi.y));
        let sinTheta = sqrt(1.0 - cosTheta * cosTheta);
        let h = normalize(tangent * (cos(phi) * sinTheta) + bitangent * (sin(phi) * sinTheta) +
            n * cosTheta);
        let nDotH = dot(n, h);
        let l = 2.0 * nDotH * h - n;
        let nDotL = dot(n, l);
        if (nDotL <= 0.0) {
            continue;
        }
        let d = nDotH * nDotH * (alpha2 - 1.0) + 1.0;
        let distribution = alpha2 / (PI * d * d);
        let pdf = distribution / 4.0 + 0.0001;
        let sampleSolidAngle = 1.0 / (f32(SAMPLE_COUNT) * pdf);
        let level = clamp(0.5 * log2(sampleSolidAngle / texelSolidAngle) + 1.0, 0.0,
            prefilter.sourceLevels - 1.0);
        sum += sampleSource(l, level) * nDotL;
        weight += nDotL;
    }
    return vec4f(sum / max(weight, 1e-4), 1.0);
}
