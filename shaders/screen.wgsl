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

fn video(uv: vec2f, level: f32) -> vec3f {
    return max(textureSampleLevel(videoMap, videoSampler, flipped(uv), level).rgb, vec3f(0.0));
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

@fragment
fn fragmentScreen(in: ScreenVaryings) -> @location(0) vec4f {
    return vec4f(clampLight(video(in.uv, 0.6) * screen.picture.x), 1.0);
}

@vertex
fn vertexFullscreen(@builtin(vertex_index) index: u32) -> ScreenVaryings {
    let corner = vec2f(f32((index << 1u) & 2u), f32(index & 2u));
    var out: ScreenVaryings;
    out.position = vec4f(corner * 2.0 - 1.0, 0.0, 1.0);
    out.uv = corner;
    return out;
}

@fragment
fn fragmentCapture(in: ScreenVaryings) -> @location(0) vec4f {
    return vec4f(clampLight(video(in.uv, 1.5) * screen.picture.y), 1.0);
}

@fragment
fn fragmentColour(in: ScreenVaryings) -> @location(0) vec4f {
    return vec4f(1.0, 1.0, 1.0, 0.0);
}
