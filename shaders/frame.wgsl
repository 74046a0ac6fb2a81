// The per-frame block every scene shader reads: camera matrices, target size, time and the room's
// fixed lighting. 400 bytes; filled on the host in 64-bit floats and written as f32.
struct Frame {
    viewProjection: mat4x4f,
    view: mat4x4f,
    projection: mat4x4f,
    inverseViewProjection: mat4x4f,
    camera: vec4f,
    resolution: vec4f,    // width, height, 1 / width, 1 / height
    time: vec4f,          // total seconds, dt, environment intensity, environment rotation
    key: vec4f,           // direction towards the key light, irradiance
    area: vec4f,          // centre of the screen's area light
    areaColor: vec4f,
    areaWidth: vec4f,     // half extent along the light's first axis
    areaHeight: vec4f,    // half extent along its second axis
    clip: vec4f,          // near, far
};

@group(0) @binding(0) var<uniform> frame: Frame;
