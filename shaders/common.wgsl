// Shared by the scene shaders: constants, small helpers and hash-based noise.
const PI = 3.141592653589793;
const RECIPROCAL_PI = 0.3183098861837907;
// Lit colours are clamped here so that a stray highlight can't blow up the blur and bloom chains.
const MAXIMUM_LIGHT = 16384.0;

fn pow2(x: f32) -> f32 {
    return x * x;
}

fn flipped(uv: vec2f) -> vec2f {
    return vec2f(uv.x, 1.0 - uv.y);
}

fn hashNoise(p: vec2f) -> f32 {
    return fract(sin(dot(p, vec2f(127.1, 311.7))) * 43758.5453);
}

fn hashNoise3(p: vec3f) -> f32 {
    return fract(sin(dot(p, vec3f(127.1, 311.7, 74.7))) * 43758.5453);
}

fn valueNoise(p: vec2f) -> f32 {
    let cell = floor(p);
    let f = fract(p);
    let blend = f * f * (3.0 - 2.0 * f);
    let a = hashNoise(cell);
    let b = hashNoise(cell + vec2f(1.0, 0.0));
    let c = hashNoise(cell + vec2f(0.0, 1.0));
    let d = hashNoise(cell + vec2f(1.0, 1.0));
    return mix(mix(a, b, blend.x), mix(c, d, blend.x), blend.y);
}

fn valueNoise3(p: vec3f) -> f32 {
    let cell = floor(p);
    let f = fract(p);
    let blend = f * f * (3.0 - 2.0 * f);
    let x00 = mix(hashNoise3(cell), hashNoise3(cell + vec3f(1.0, 0.0, 0.0)), blend.x);
    let x10 = mix(hashNoise3(cell + vec3f(0.0, 1.0, 0.0)), hashNoise3(cell + vec3f(1.0, 1.0, 0.0)), blend.x);
    let x01 = mix(hashNoise3(cell + vec3f(0.0, 0.0, 1.0)), hashNoise3(cell + vec3f(1.0, 0.0, 1.0)), blend.x);
    let x11 = mix(hashNoise3(cell + vec3f(0.0, 1.0, 1.0)), hashNoise3(cell + vec3f(1.0, 1.0, 1.0)), blend.x);
    return mix(mix(x00, x10, blend.y), mix(x01, x11, blend.y), blend.z);
}

fn clampLight(c: vec3f) -> vec3f {
    return clamp(c, vec3f(0.0), vec3f(MAXIMUM_LIGHT));
}
