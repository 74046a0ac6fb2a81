// The concrete floor under the tower: tiled maps, stains, wet patches and puddles, the blurred
// mirror image of the cartridges, the spot under the tower and the light of the screen and beam.
struct Floor {
    model: mat4x4f,       // local x and y span the plane, local z is its normal
    reflection: mat4x4f,  // view-projection of the mirrored camera
    color: vec4f,         // albedo tint, exposure
    spot: vec4f,          // spot colour
    screen: vec4f,        // the screen's foot line: start.x, start.z, end.x, end.z
    beam: vec4f,          // widening, length, has frame
};

@group(1) @binding(0) var<uniform> floorData: Floor;
@group(1) @binding(1) var reflectionMap: texture_2d<f32>;
@group(1) @binding(2) var diffuseMap: texture_2d<f32>;
@group(1) @binding(3) var normalMap: texture_2d<f32>;
@group(1) @binding(4) var roughnessMap: texture_2d<f32>;
@group(1) @binding(5) var videoMap: texture_2d<f32>;
@group(1) @binding(6) var repeatSampler: sampler;
@group(1) @binding(7) var clampSampler: sampler;

struct FloorVaryings {
    @builtin(position) position: vec4f,
    @location(0) world: vec3f,
};

const FLOOR_CORNERS = array<vec2f, 6>(vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(-1.0, 1.0),
                                      vec2f(-1.0, 1.0), vec2f(1.0, -1.0), vec2f(1.0, 1.0));

@vertex
fn vertexMain(@builtin(vertex_index) index: u32) -> FloorVaryings {
    let corner = FLOOR_CORNERS[index] * 20.0;
    let world = floorData.model * vec4f(corner, 0.0, 1.0);
    var out: FloorVaryings;
    out.position = frame.viewProjection * world;
    out.world = world.xyz;
    return out;
}

const CROSS_TURN = mat2x2f(vec2f(0.8, -0.6), vec2f(0.6, 0.8));
const WRAP_LIGHT = vec3f(0.3, 1.0, 0.2);

// Value noise with its analytic gradient: (value, d/dx, d/dy).
fn noiseGradient(p: vec2f) -> vec3f {
    let cell = floor(p);
    let f = fract(p);
    let s = f * f * (3.0 - 2.0 * f);
    let a = hashNoise(cell);
    let b = hashNoise(cell + vec2f(1.0, 0.0));
    let c = hashNoise(cell + vec2f(0.0, 1.0));
    let d = hashNoise(cell + vec2f(1.0, 1.0));
    let k = a - b - c + d;
    let value = a + (b - a) * s.x + (c - a) * s.y + k * s.x * s.y;
    let gradient = 6.0 * f * (1.0 - f) * vec2f(b - a + k * s.y, c - a + k * s.x);
    return vec3f(value, gradient);
}

// A smoothstep that falls from 1 at `high` to 0 at `low` (high > low).
fn fallingStep(high: f32, low: f32, x: f32) -> f32 {
    return 1.0 - smoothstep(low, high, x);
}

fn concreteNormal(t: vec2f) -> vec3f {
    return textureSample(normalMap, repeatSampler, flipped(t)).xyz * 2.0 - 1.0;
}

@fragment
fn fragmentMain(in: FloorVaryings) -> @location(0) vec4f {
    let p = in.world.xz;
    let t = 0.42 * p;
    // Implicit-level samples first, while control flow is uniform.
    var albedo = textureSample(diffuseMap, repeatSampler, flipped(t)).rgb * floorData.color.rgb;
    let concreteRoughness = textureSample(roughnessMap, repeatSampler, flipped(t)).r;
    let base = concreteNormal(t);
    let detail = concreteNormal(3.7 * t + 0.31);
    let fine = concreteNormal(11.3 * t + 0.67);
    let crossed = concreteNormal(CROSS_TURN * t * 1.9 + 0.53);
    let crossXy = transpose(CROSS_TURN) * crossed.xy;

    let stain = 0.65 * valueNoise(0.8 * p + 11.0) + 0.35 * valueNoise(2.3 * p + 5.0);
    albedo *= mix(0.7, 1.15, smoothstep(0.3, 0.7, stain));

    let q = 1.5 * p + 3.0;
    let cave = 0.55 * noiseGradient(q) + vec3f(0.3, 0.63, 0.63) * noiseGradient(2.1 * q + 7.3)
        + vec3f(0.15, 0.705, 0.705) * noiseGradient(4.7 * q + 1.9);
    let shore = valueNoise(3.4 * p + 2.7) - 0.5;
    let wetness = cave.x + (concreteRoughness - 0.5) * 0.1 + shore * 0.07;
    let puddle = fallingStep(0.33, 0.29, wetness);
    let damp = fallingStep(0.47, 0.32, wetness);
    let edge = damp * (1.0 - puddle);

    var concrete = base.xy * 0.75 + crossXy * 0.45 + detail.xy * 0.5 + fine.xy * 0.3;
    concrete = concrete * mix(1.0, 0.65, damp) + cave.yz * 0.1;
    let drift = vec2f(0.07, -0.05) * frame.time.x;
    let ripple = noiseGradient(1.4 * p + drift).yz + 0.35 * noiseGradient(4.3 * p - 1.7 * drift).yz;
    let bump = mix(concrete, ripple * 0.09 + concrete * 0.08, puddle);

    let roughness = clamp(mix(mix(concreteRoughness, 0.45 * concreteRoughness, damp), 0.03, puddle),
                          0.03, 1.0);
    let n = normalize(vec3f(bump.x, 1.0, -bump.y));
    let v = normalize(frame.camera.xyz - in.world);

    // The mirrored scene, smeared into a vertical streak that widens with roughness.
    let mirrored = floorData.reflection * vec4f(in.world, 1.0);
    let uv = mirrored.xy / mirrored.w * 0.5 + 0.5 + n.xz * mix(0.03 + 0.06 * roughness, 0.07, puddle);
    let mirrorSize = vec2f(textureDimensions(reflectionMap));
    let spin = valueNoise(17.0 * p);
    var reflected = vec3f(0.0);
    var weights = 0.0;
    for (var i = 0; i < 10; i++) {
        let along = (f32(i) + spin) / 10.0;
        var offset = vec2f((fract(7.31 * along) - 0.5) * 0.35, along - 0.3) * mix(0.006, 0.1, roughness);
        offset.x *= mirrorSize.y / mirrorSize.x;
        let weight = 1.0 - 0.6 * along;
        reflected += weight * textureSampleLevel(reflectionMap, clampSampler, flipped(uv + offset),
                                                 4.5 * roughness).rgb;
        weights += weight;
    }
    let inside = smoothstep(vec2f(0.0), vec2f(0.06), uv) * smoothstep(vec2f(0.0), vec2f(0.06), 1.0 - uv);
    reflected *= inside.x * inside.y / weights;

    let fresnel = 0.04 + 0.96 * pow(1.0 - saturate(dot(v, n)), 5.0);
    let gloss = max(0.55 * damp, puddle);
    let reflection = reflected * mix(0.15, 1.0, fresnel) * mix(0.22, 1.0, gloss) * (1.0 - 0.7 * roughness);

    albedo *= mix(1.0, 0.5, damp) * mix(1.0, 0.75, puddle) * mix(1.0, 0.85, edge);
    let wrap = 0.55 + 0.45 * dot(n, normalize(WRAP_LIGHT));

    // The screen's light and its beam on the floor, from the screen's foot line.
    let s0 = floorData.screen.xy;
    let s1 = floorData.screen.zw;
    let line = s1 - s0;
    let lineLength2 = max(dot(line, line), 1e-8);
    let centre = 0.5 * (s0 + s1);
    var facing = normalize(vec2f(-line.y, line.x));
    if (dot(facing, -centre) < 0.0) {
        facing = -facing;
    }
    let a = clamp(dot(p - s0, line) / lineLength2, 0.0, 1.0);
    let lineDistance = length(p - (s0 + line * a));
    let forward = dot(p - centre, facing);
    let lateral = dot(p - centre, line) / lineLength2;
    let beamLength = floorData.beam.y;
    let u = lateral / (1.0 + floorData.beam.x * clamp(forward / beamLength, 0.0, 1.0)) + 0.5;
    let inBeam = smoothstep(0.0, 0.25, u) * fallingStep(1.0, 0.75, u) * smoothstep(0.0, 0.3, forward)
        * pow(clamp(1.0 - forward / beamLength, 0.0, 1.0), 1.4);
    let levels = f32(textureNumLevels(videoMap));
    let beamColour = textureSampleLevel(videoMap, clampSampler, flipped(vec2f(clamp(u, 0.0, 1.0), 0.12)),
                                        min(4.0, levels - 1.0)).rgb * floorData.beam.z;
    let screenColour = textureSampleLevel(videoMap, clampSampler, vec2f(0.5),
                                          min(10.0, levels - 1.0)).rgb * floorData.beam.z;
    let screenLight = smoothstep(-0.2, 0.3, forward) / (1.0 + 0.16 * lineDistance * lineDistance);
    let spill = exp(-2.2 * lineDistance) * smoothstep(0.0, 0.3, a) * fallingStep(1.0, 0.7, a);

    let spotOffset = p - vec2f(0.0, 0.3);
    let irradiance = 0.05 + floorData.spot.rgb * 12.0 * exp(-0.3 * dot(spotOffset, spotOffset))
        + vec3f(0.3, 0.26, 0.23) * spill * 0.8 + screenColour * screenLight * 6.0
        + beamColour * inBeam * 9.0;
    let lit = albedo * irradiance * wrap * floorData.color.w;
    let fade = exp(-0.35 * max(length(p - 0.5 * centre) - 4.5, 0.0));
    return vec4f(clampLight((lit + reflection) * fade), 1.0);
}
