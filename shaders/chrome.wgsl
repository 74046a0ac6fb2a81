// The overlay: every primitive is one instance of a six-vertex quad, and the fragment stage
// decides its coverage by kind. Glyphs are shaded straight from their quadratic curves, which
// the CPU sorted into horizontal and vertical bands; there is no glyph atlas.

const KIND_RECT: u32 = 0u;
const KIND_GLYPH: u32 = 1u;
const KIND_IMAGE: u32 = 2u;
const KIND_TINTED_IMAGE: u32 = 3u;

struct Uniforms {
    resolution: vec2f,
    is_srgb: f32,
    padding: f32,
};

struct Instance {
    @location(0) rect: vec4f,
    @location(1) uv: vec4f,
    @location(2) color: vec4f,
    @location(3) bands: vec4f,
    @location(4) data: vec4u,
    @location(5) shape: vec4f,
};

struct Varyings {
    @builtin(position) position: vec4f,
    @location(0) local: vec2f,
    @location(1) uv: vec2f,
    @location(2) color: vec4f,
    @location(3) @interpolate(flat) bands: vec4f,
    @location(4) @interpolate(flat) data: vec4u,
    @location(5) @interpolate(flat) shape: vec4f,
    @location(6) @interpolate(flat) size: vec2f,
};

@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var<storage, read> bands: array<u32>;
@group(0) @binding(2) var<storage, read> curves: array<vec4f>;
@group(1) @binding(0) var picture: texture_2d<f32>;
@group(1) @binding(1) var picture_sampler: sampler;

@vertex
fn vertex(@builtin(vertex_index) index: u32, instance: Instance) -> Varyings {
    var corners = array<vec2f, 6>(vec2f(0.0, 0.0), vec2f(1.0, 0.0), vec2f(0.0, 1.0),
                                  vec2f(1.0, 0.0), vec2f(1.0, 1.0), vec2f(0.0, 1.0));
    let c = corners[index % 6u];
    let pixel = instance.rect.xy + c * instance.rect.zw;
    var out: Varyings;
    // y points down in pixels and up in clip space.
    out.position = vec4f(pixel / uniforms.resolution * vec2f(2.0, -2.0) + vec2f(-1.0, 1.0), 0.0, 1.0);
    out.local = c * instance.rect.zw;
    out.uv = mix(instance.uv.xy, instance.uv.zw, c);
    out.color = instance.color;
    out.bands = instance.bands;
    out.data = instance.data;
    out.shape = instance.shape;
    out.size = instance.rect.zw;
    return out;
}

fn rounded_box(p: vec2f, h: vec2f, r: f32) -> f32 {
    let radius = min(r, min(h.x, h.y));
    let q = abs(p) - h + radius;
    return length(max(q, vec2f(0.0))) + min(max(q.x, q.y), 0.0) - radius;
}

fn shape_coverage(local: vec2f, size: vec2f, radius: f32, border: f32) -> f32 {
    let d = rounded_box(local - size * 0.5, size * 0.5, radius);
    let outer = clamp(0.5 - d, 0.0, 1.0);
    if (border <= 0.0) {
        return outer;
    }
    let inner = clamp(0.5 - (d + border), 0.0, 1.0);
    return outer - inner;
}

// Which roots of a curve cross the ray, from the sign bits of its three coordinates: bit 0 the
// first root, bit 8 the second.
fn root_code(a: f32, b: f32, c: f32) -> u32 {
    let shift = (bitcast<u32>(a) >> 31u) + ((bitcast<u32>(b) >> 31u) << 1u) +
                ((bitcast<u32>(c) >> 31u) << 2u);
    return (0x2E74u >> shift) & 0x0101u;
}

// The two roots of the curve's second coordinate, as positions along its first, in pixels.
fn roots(p0: vec2f, p1: vec2f, p2: vec2f, pixels: f32) -> vec2f {
    let a = p0 - 2.0 * p1 + p2;
    let b = p0 - p1;
    var t1: f32;
    var t2: f32;
    if (abs(a.y) < 1.0 / 65536.0) {
        t1 = p0.y * 0.5 / b.y;
        t2 = t1;
    } else {
        let d = sqrt(max(b.y * b.y - a.y * p0.y, 0.0));
        t1 = (b.y - d) / a.y;
        t2 = (b.y + d) / a.y;
    }
    let x1 = (a.x * t1 - 2.0 * b.x) * t1 + p0.x;
    let x2 = (a.x * t2 - 2.0 * b.x) * t2 + p0.x;
    return vec2f(x1, x2) * pixels;
}

struct Pass {
    coverage: f32,
    weight: f32,
};

// One band's curves along a ray; `swap` reads the curves with the axes exchanged (vertical
// bands), where the roots count the other way round.
fn band_pass(location: u32, header: u32, p: vec2f, pixels: f32, swap: bool) -> Pass {
    var result = Pass(0.0, 0.0);
    let count = bands[location + header];
    let start = location + bands[location + header + 1u];
    for (var k = 0u; k < count; k = k + 1u) {
        let t = bands[start + k];
        let first = curves[t];
        let second = curves[t + 1u];
        var p0 = first.xy - p;
        var p1 = first.zw - p;
        var p2 = second.xy - p;
        if (swap) {
            p0 = p0.yx;
            p1 = p1.yx;
            p2 = p2.yx;
        }
        // Lists are sorted by their far extent: every later curve lies further back.
        if (max(max(p0.x, p1.x), p2.x) * pixels < -0.5) {
            break;
        }
        let code = root_code(p0.y, p1.y, p2.y);
        if (code == 0u) {
            continue;
        }
        let r = roots(p0, p1, p2, pixels);
        let sign = select(1.0, -1.0, swap);
        if ((code & 1u) != 0u) {
            result.coverage = result.coverage + sign * saturate(r.x + 0.5);
            result.weight = max(result.weight, saturate(1.0 - 2.0 * abs(r.x)));
        }
        if (code > 1u) {
            result.coverage = result.coverage - sign * saturate(r.y + 0.5);
            result.weight = max(result.weight, saturate(1.0 - 2.0 * abs(r.y)));
        }
    }
    return result;
}

fn glyph_coverage(p: vec2f, ems_per_pixel: vec2f, transform: vec4f, data: vec4u) -> f32 {
    let pixels = 1.0 / ems_per_pixel;
    let last = vec2i(i32(data.z), i32(data.w));
    let band = clamp(vec2i(p * transform.xy + transform.zw), vec2i(0), last);
    let location = data.y;
    let h = band_pass(location, 2u * u32(band.y), p, pixels.x, false);
    let v = band_pass(location, 2u * (data.w + 1u + u32(band.x)), p, pixels.y, true);
    let blended = abs(h.coverage * h.weight + v.coverage * v.weight) /
                  max(h.weight + v.weight, 1.0 / 65536.0);
    return saturate(max(blended, min(abs(h.coverage), abs(v.coverage))));
}

fn shade(in: Varyings) -> vec4f {
    // Sampled and differentiated for every kind, while control flow is still uniform.
    let texel = textureSample(picture, picture_sampler, in.uv);
    let ems_per_pixel = fwidth(in.uv);
    var color = in.color;
    let kind = in.data.x;
    if (kind == KIND_GLYPH) {
        color.a = color.a * glyph_coverage(in.uv, ems_per_pixel, in.bands, in.data);
    } else if (kind == KIND_IMAGE) {
        let coverage = shape_coverage(in.local, in.size, in.shape.x, 0.0) * in.color.a;
        // Stored premultiplied: undo it, guarding a fully transparent texel.
        color = vec4f(texel.rgb / max(texel.a, 1.0 / 255.0), texel.a * coverage);
    } else if (kind == KIND_TINTED_IMAGE) {
        color.a = color.a * texel.a * shape_coverage(in.local, in.size, in.shape.x, 0.0);
    } else {
        color.a = color.a * shape_coverage(in.local, in.size, in.shape.x, in.shape.y);
    }
    return color;
}

fn linear_from_srgb(c: vec3f) -> vec3f {
    let low = c / 12.92;
    let high = pow((c + 0.055) / 1.055, vec3f(2.4));
    return select(high, low, c <= vec3f(0.04045));
}

// Premultiplied output, as the pipelines blend.
fn encode(color: vec4f) -> vec4f {
    if (uniforms.is_srgb > 0.5) {
        return vec4f(linear_from_srgb(color.rgb) * color.a, color.a);
    }
    return vec4f(color.rgb * color.a, color.a);
}

@fragment
fn fragment(in: Varyings) -> @location(0) vec4f {
    let color = shade(in);
    if (color.a <= 0.0) {
        discard;
    }
    return encode(color);
}

@group(2) @binding(0) var backdrop: texture_2d<f32>;

@fragment
fn fragment_difference(in: Varyings) -> @location(0) vec4f {
    let color = shade(in);
    if (color.a <= 0.0) {
        discard;
    }
    let limit = vec2i(textureDimensions(backdrop)) - vec2i(1);
    let below = textureLoad(backdrop, clamp(vec2i(in.position.xy), vec2i(0), limit), 0);
    return encode(vec4f(abs(below.rgb - color.rgb), color.a));
}
