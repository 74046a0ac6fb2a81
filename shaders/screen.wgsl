// The video screen in the room, the capture of its picture into the history layers, and the
// picture's dominant colour followed into the 1 x 1 live colour.
struct Screen {
    model: mat4x4f,
    picture: vec4f,  // brightness, has frame, interference, time
    size: vec4f,     // width, height, light rate, dt
};

@group(1) @binding(0) var<uniform> screen: Screen;
@group(1) @binding(1) var videoMap: texture_2d<f32>;
@group(1) @binding(2) var videoSampler: sampler;

struct ScreenVaryings {
    @builtin(position) position: vec4f,
    @location(0) uv: vec2f,
};

const SCREEN_CORNERS = array<vec2f, 6>(vec2f(0.0, 0.0), vec2f(1.0, 0.0), vec2f(0.0, 1.0),
                                       vec2f(0.0, 1.0), vec2f(1.0, 0.0), vec2f(1.0, 1.0));

fn screenHash(p: vec2f) -> f32 {
    return fract(sin(dot(p, vec2f(12.9898, 78.233))) * 43758.5453);
}

fn video(uv: vec2f, level: f32) -> vec3f {
    return max(textureSampleLevel(videoMap, videoSampler, flipped(uv), level).rgb, vec3f(0.0));
}

// Soft sides and top, a hard bottom edge.
fn screenFade(uv: vec2f) -> f32 {
    return smoothstep(0.0, 0.24, uv.x) * smoothstep(0.0, 0.24, 1.0 - uv.x)
        * smoothstep(0.0, 0.3, 1.0 - uv.y);
}

// A smoothstep that falls from 1 at `high` to 0 at `low` (high > low).
fn fallingStep(high: f32, low: f32, x: f32) -> f32 {
    return 1.0 - smoothstep(low, high, x);
}

@vertex
fn vertexScreen(@builtin(vertex_index) index: u32) -> ScreenVaryings {
    let corner = SCREEN_CORNERS[index];
    let local = vec4f((corner - 0.5) * screen.size.xy, 0.0, 1.0);
    var out: ScreenVaryings;
    out.position = frame.viewProjection * screen.model * local;
    out.uv = corner;
    return out;
}

// An old projection screen: tearing and snow while the picture changes, scan lines, a woven
// fabric and soft edges.
@fragment
fn fragmentScreen(in: ScreenVaryings) -> @location(0) vec4f {
    let brightness = screen.picture.x;
    let hasFrame = screen.picture.y;
    let interference = screen.picture.z;
    let t = screen.picture.w;
    let i2 = interference * interference;

    var uv = in.uv;
    let line = floor(140.0 * uv.y);
    let tear = (screenHash(vec2f(line, floor(24.0 * t))) - 0.5) * 0.08 * i2;
    uv.x += tear + sin(30.0 * uv.y + 40.0 * t) * 0.004 * interference;
    uv.y = fract(uv.y + i2 * fract(1.7 * t) * 0.6);

    var picture = (0.85 * video(uv, 0.6) + 0.15 * video(uv, 3.5)) * hasFrame;
    let shifted = video(uv + vec2f(0.012 * interference, 0.0), 1.0).r * hasFrame;
    picture.r = mix(picture.r, shifted, interference);
    let luma = dot(picture, vec3f(0.2126, 0.7152, 0.0722));
    picture = max(mix(vec3f(luma), picture, 1.2), vec3f(0.0));

    let snow = screenHash(floor(in.uv * vec2f(320.0, 180.0)) + floor(30.0 * t) * 0.137);
    let scan = 0.75 + 0.25 * sin(600.0 * uv.y + 12.0 * t);
    let roll = smoothstep(0.0, 0.12, abs(fract(uv.y - 0.9 * t) - 0.5));
    let noise = snow * scan * mix(0.55, 1.0, roll) * 0.75;

    let tuned = pow(mix(picture, vec3f(noise), smoothstep(0.0, 1.0, interference)), vec3f(1.5));
    let falloff = 0.55 + 0.45 * fallingStep(1.1, 0.2, length((in.uv - vec2f(0.5, 0.45)) * vec2f(1.4, 1.0)));
    let p = in.uv * screen.size.xy;
    let weave = 0.55 + 0.38 * (sin((0.7 * p.x + p.y) * 900.0) * 0.5 + 0.5)
        + 0.07 * (sin((p.x - 0.35 * p.y) * 260.0) * 0.5 + 0.5);

    let colour = tuned * weave * brightness * falloff;
    let alpha = pow(screenFade(in.uv), 1.4);
    return vec4f(clampLight(colour), alpha);
}

@vertex
fn vertexFullscreen(@builtin(vertex_index) index: u32) -> ScreenVaryings {
    let corner = vec2f(f32((index << 1u) & 2u), f32(index & 2u));
    var out: ScreenVaryings;
    out.position = vec4f(corner * 2.0 - 1.0, 0.0, 1.0);
    out.uv = corner;
    return out;
}

// One layer of the history: the picture as the beam and the haze see it, snow while it changes.
@fragment
fn fragmentCapture(in: ScreenVaryings) -> @location(0) vec4f {
    let hasFrame = screen.picture.y;
    let interference = screen.picture.z;
    let t = screen.picture.w;
    let picture = video(in.uv, 1.5) * hasFrame;
    let snow = screenHash(floor(in.uv * vec2f(160.0, 90.0)) + floor(30.0 * t) * 0.137);
    let colour = mix(picture, vec3f(0.6 * snow), smoothstep(0.0, 1.0, interference));
    return vec4f(clampLight(colour * screenFade(in.uv)), 1.0);
}

// The picture's dominant saturated hue, blended over the previous texel with the light rate as
// alpha: white while nothing saturated shows, held still while the screen is covered.
@fragment
fn fragmentColour(in: ScreenVaryings) -> @location(0) vec4f {
    var sum = vec3f(0.0);
    var weights = 0.0;
    for (var y = 0; y < 9; y++) {
        for (var x = 0; x < 16; x++) {
            let centre = (vec2f(f32(x), f32(y)) + 0.5) / vec2f(16.0, 9.0);
            let texel = pow(video(centre, 4.0), vec3f(1.0 / 2.2));
            let high = max(texel.r, max(texel.g, texel.b));
            let low = min(texel.r, min(texel.g, texel.b));
            var chroma = 0.0;
            if (high > 0.0) {
                chroma = (high - low) / high;
            }
            let weight = chroma * chroma * high;
            sum += texel * weight;
            weights += weight;
        }
    }
    var colour = sum / max(weights, 1e-5);
    colour /= max(max(colour.r, max(colour.g, colour.b)), 1e-5);
    colour = mix(vec3f(1.0), colour, smoothstep(0.5, 3.0, weights));
    let alpha = screen.size.z * screen.picture.y * (1.0 - screen.picture.z);
    return vec4f(clampLight(pow(colour, vec3f(2.2))), alpha);
}
