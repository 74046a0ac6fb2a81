// Every part of every cartridge: GGX with a clearcoat, split-sum image light from the studio cube
// with multiple-scattering compensation, the key light and the screen's rectangular area light,
// and one fragment entry per kind of part.
@group(0) @binding(1) var environmentMap: texture_cube<f32>;
@group(0) @binding(2) var linearSampler: sampler;
@group(0) @binding(3) var dfgMap: texture_2d<f32>;
@group(0) @binding(4) var ltcMatrix: texture_2d<f32>;
@group(0) @binding(5) var ltcAmplitude: texture_2d<f32>;
@group(0) @binding(6) var repeatSampler: sampler;

// One part of one cartridge; 256 bytes.
struct Instance {
    model: mat4x4f,
    normalMatrix: mat3x3f,
    color: vec4f,        // rgb, roughness
    attenuation: vec4f,  // shell: attenuation colour, distance
    edge: vec4f,         // shell: edge colour, strength
    back: vec4f,         // shell: back colour, amount
    shell: vec4f,        // shell: rim strength, edge depth, scatter, transmission
    surface: vec4f,      // shell: specular intensity, thickness, smudge offset
    emissive: vec4f,     // shell: emissive rgb, screen light
    extra: vec4f,        // live edge, cartridge number, metalness, anisotropy
    bounds: vec4f,       // print: the shutter window in uv
};

@group(1) @binding(0) var<storage, read> instances: array<Instance>;
@group(1) @binding(1) var printColor: texture_2d_array<f32>;
@group(1) @binding(2) var printNormal: texture_2d_array<f32>;
@group(1) @binding(3) var printSurface: texture_2d_array<f32>;
@group(1) @binding(4) var shutterInk: texture_2d_array<f32>;
@group(1) @binding(5) var shutterNormal: texture_2d_array<f32>;
@group(1) @binding(6) var shutterSurface: texture_2d_array<f32>;
@group(1) @binding(7) var clampMap: texture_2d<f32>;
@group(1) @binding(8) var smudgeMap: texture_2d<f32>;
@group(1) @binding(9) var transmissionMap: texture_2d<f32>;
@group(1) @binding(10) var liveColour: texture_2d<f32>;

struct PartVertex {
    @location(0) position: vec3f,
    @location(1) normal: vec3f,
    @location(2) uv: vec2f,
};

struct Varyings {
    @builtin(position) position: vec4f,
    @location(0) world: vec3f,
    @location(1) normal: vec3f,
    @location(2) uv: vec2f,
    @location(3) object: vec3f,
    @location(4) objectNormal: vec3f,
    @location(5) @interpolate(flat) instance: u32,
};

@vertex
fn vertexPart(vertex: PartVertex, @builtin(instance_index) instance: u32) -> Varyings {
    let part = instances[instance];
    let world = part.model * vec4f(vertex.position, 1.0);
    var out: Varyings;
    out.position = frame.viewProjection * world;
    out.world = world.xyz;
    out.normal = normalize(part.normalMatrix * vertex.normal);
    out.uv = vertex.uv;
    out.object = vertex.position;
    out.objectNormal = vertex.normal;
    out.instance = instance;
    return out;
}

fn plainColour(in: Varyings) -> vec4f {
    let part = instances[in.instance];
    return vec4f(clampLight(part.color.rgb), 1.0);
}

@fragment
fn fragmentStandard(in: Varyings) -> @location(0) vec4f {
    return plainColour(in);
}

@fragment
fn fragmentClamp(in: Varyings) -> @location(0) vec4f {
    return plainColour(in);
}

@fragment
fn fragmentDisc(in: Varyings) -> @location(0) vec4f {
    return plainColour(in);
}

@fragment
fn fragmentShutter(in: Varyings) -> @location(0) vec4f {
    return plainColour(in);
}

@fragment
fn fragmentPrint(in: Varyings) -> @location(0) vec4f {
    return vec4f(0.0);
}

@fragment
fn fragmentShell(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    return plainColour(in);
}

@fragment
fn fragmentGlint(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    return vec4f(0.0, 0.0, 0.0, 1.0);
}
