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

@fragment
fn fragmentMain(in: FloorVaryings) -> @location(0) vec4f {
    return vec4f(clampLight(floorData.color.rgb), 1.0);
}
