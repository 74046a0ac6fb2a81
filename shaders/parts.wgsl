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

const ENVIRONMENT_MAX_LOD = 6.0;
const DIFFRACTION_OFFSETS = array<vec3f, 3>(vec3f(-0.12, 0.3, 0.8), vec3f(-0.34, -0.04, 0.75),
                                            vec3f(0.2, 0.16, 0.95));
const DIFFRACTION_EXTENTS = array<vec3f, 3>(vec3f(0.14, 0.0, 0.0), vec3f(0.0, 0.12, 0.0),
                                            vec3f(0.08, -0.08, 0.0));
const DIFFRACTION_INTENSITIES = vec3f(1.0, 0.7, 0.5);
const DIFFRACTION_STRENGTH = 10.0;
const DIFFRACTION_GLINT = 0.7;

struct Material {
    diffuseColor: vec3f,
    diffuseContribution: vec3f,
    specularColor: vec3f,
    specularColorBlended: vec3f,
    specularF90: f32,
    roughness: f32,
    metalness: f32,
    anisotropy: f32,
    alphaT: f32,
    anisotropyT: vec3f,
    anisotropyB: vec3f,
    clearcoat: f32,
    clearcoatRoughness: f32,
};

struct Reflected {
    directDiffuse: vec3f,
    directSpecular: vec3f,
    indirectDiffuse: vec3f,
    indirectSpecular: vec3f,
    clearcoatSpecular: vec3f,
};

// ---- Materials ---------------------------------------------------------------------------------

fn createMaterial(color: vec3f, metalness: f32, roughness: f32, ior: f32, specularIntensity: f32,
                  specularTint: vec3f) -> Material {
    var m: Material;
    m.diffuseColor = color;
    m.diffuseContribution = color * (1.0 - metalness);
    m.specularColor = min(vec3f(pow2((ior - 1.0) / (ior + 1.0))) * specularTint, vec3f(1.0))
        * specularIntensity;
    m.specularColorBlended = mix(m.specularColor, color, metalness);
    m.specularF90 = mix(specularIntensity, 1.0, metalness);
    m.roughness = roughness;
    m.metalness = metalness;
    m.anisotropy = 0.0;
    m.alphaT = roughness * roughness;
    m.anisotropyT = vec3f(1.0, 0.0, 0.0);
    m.anisotropyB = vec3f(0.0, 1.0, 0.0);
    m.clearcoat = 0.0;
    m.clearcoatRoughness = 0.0;
    return m;
}

fn setAnisotropy(m: ptr<function, Material>, strength: f32, tangent: vec3f, bitangent: vec3f) {
    (*m).anisotropy = saturate(strength);
    (*m).alphaT = mix(pow2((*m).roughness), 1.0, pow2((*m).anisotropy));
    (*m).anisotropyT = tangent;
    (*m).anisotropyB = bitangent;
}

// How much the normal turns across a pixel: facets smaller than a pixel read as roughness.
// Call only from uniform control flow.
fn geometricRoughness(n: vec3f) -> f32 {
    let change = max(abs(dpdx(n)), abs(dpdy(n)));
    return max(change.x, max(change.y, change.z));
}

fn surfaceRoughness(r: f32, geometric: f32) -> f32 {
    return min(max(r, 0.045) + geometric, 1.0);
}

// Normalised, or zero for a zero vector (a degenerate uv mapping, a view along a brush line).
fn unit(x: vec3f) -> vec3f {
    return x / max(length(x), 1e-12);
}

// ---- Specular lobes ----------------------------------------------------------------------------

fn fresnel(f0: vec3f, f90: f32, vh: f32) -> vec3f {
    let f = exp2((-5.55473 * vh - 6.98316) * vh);
    return f0 * (1.0 - f) + f90 * f;
}

fn fresnelScalar(f0: f32, f90: f32, vh: f32) -> f32 {
    let f = exp2((-5.55473 * vh - 6.98316) * vh);
    return f0 * (1.0 - f) + f90 * f;
}

// GGX with the height-correlated Smith visibility, isotropic.
fn specularIsotropic(f0: vec3f, f90: f32, roughness: f32, n: vec3f, v: vec3f, l: vec3f) -> vec3f {
    let alpha = pow2(max(roughness, 0.045));
    let a2 = alpha * alpha;
    let h = normalize(l + v);
    let nl = saturate(dot(n, l));
    let nv = saturate(dot(n, v));
    let nh = saturate(dot(n, h));
    let vh = saturate(dot(v, h));
    let visibility = 0.5 / max(nl * sqrt(a2 + (1.0 - a2) * nv * nv)
                               + nv * sqrt(a2 + (1.0 - a2) * nl * nl), 1e-6);
    let distribution = a2 / (PI * pow2(nh * nh * (a2 - 1.0) + 1.0));
    return fresnel(f0, f90, vh) * visibility * distribution;
}

fn specularAnisotropic(m: Material, n: vec3f, v: vec3f, l: vec3f) -> vec3f {
    let alpha = pow2(max(m.roughness, 0.045));
    let alphaT = max(m.alphaT, alpha);
    let alphaB = alpha;
    let h = normalize(l + v);
    let nl = saturate(dot(n, l));
    let nv = saturate(dot(n, v));
    let nh = saturate(dot(n, h));
    let vh = saturate(dot(v, h));
    let t = m.anisotropyT;
    let b = m.anisotropyB;
    let visibility = 0.5 / max(nl * length(vec3f(alphaT * dot(t, v), alphaB * dot(b, v), nv))
                               + nv * length(vec3f(alphaT * dot(t, l), alphaB * dot(b, l), nl)), 1e-6);
    let a2 = alphaT * alphaB;
    let stretched = vec3f(alphaB * dot(t, h), alphaT * dot(b, h), a2 * nh);
    let w = a2 / max(dot(stretched, stretched), 1e-12);
    let distribution = a2 * w * w / PI;
    return fresnel(m.specularColorBlended, m.specularF90, vh) * visibility * distribution;
}

fn specularLobe(m: Material, n: vec3f, v: vec3f, l: vec3f) -> vec3f {
    if (m.anisotropy > 0.0) {
        return specularAnisotropic(m, n, v, l);
    }
    return specularIsotropic(m.specularColorBlended, m.specularF90, m.roughness, n, v, l);
}

// ---- Image light -------------------------------------------------------------------------------

// (scale, bias) of the split sum.
fn dfg(roughness: f32, nv: f32) -> vec2f {
    let uv = vec2f(roughness, nv) * (15.0 / 16.0) + 0.5 / 16.0;
    return textureSampleLevel(dfgMap, linearSampler, uv, 0.0).rg;
}

fn environmentDirection(d: vec3f) -> vec3f {
    let a = frame.time.w;
    return vec3f(cos(a) * d.x + sin(a) * d.z, d.y, -sin(a) * d.x + cos(a) * d.z);
}

fn roughnessLevel(roughness: f32) -> f32 {
    let r = saturate(roughness);
    return ENVIRONMENT_MAX_LOD * r * (2.0 - r);
}

fn radiance(n: vec3f, v: vec3f, roughness: f32) -> vec3f {
    var r = reflect(-v, n);
    r = normalize(mix(r, n, pow2(pow2(roughness))));
    return textureSampleLevel(environmentMap, linearSampler, environmentDirection(r),
                              roughnessLevel(roughness)).rgb * frame.time.z;
}

fn anisotropicRadiance(m: Material, n: vec3f, v: vec3f) -> vec3f {
    var bent = unit(cross(cross(m.anisotropyB, v), m.anisotropyB));
    bent = normalize(mix(bent, n, pow2(pow2(1.0 - m.anisotropy * (1.0 - m.roughness)))));
    return radiance(bent, v, m.roughness);
}

fn irradiance(n: vec3f) -> vec3f {
    return PI * textureSampleLevel(environmentMap, linearSampler, environmentDirection(n),
                                   ENVIRONMENT_MAX_LOD).rgb * frame.time.z;
}

struct Scattering {
    single: vec3f,
    multiple: vec3f,
};

fn multipleScattering(f0: vec3f, f90: f32, split: vec2f) -> Scattering {
    let single = f0 * split.x + f90 * split.y;
    let e = split.x + split.y;
    let average = f0 + (1.0 - f0) * 0.047619;
    let multiple = single * average / (1.0 - (1.0 - e) * average) * (1.0 - e);
    return Scattering(single, multiple);
}

// ---- The screen's area light (linearly transformed cosines) -------------------------------------

fn ltcCoordinates(roughness: f32, nv: f32) -> vec2f {
    return vec2f(roughness, sqrt(1.0 - nv)) * (63.0 / 64.0) + 0.5 / 64.0;
}

fn ltcInverse(uv: vec2f) -> mat3x3f {
    let t = textureSampleLevel(ltcMatrix, linearSampler, uv, 0.0);
    return mat3x3f(vec3f(t.x, 0.0, t.y), vec3f(0.0, 1.0, 0.0), vec3f(t.z, 0.0, t.w));
}

fn edgeFormFactor(a: vec3f, b: vec3f) -> vec3f {
    let x = dot(a, b);
    let y = abs(x);
    var ratio = (0.8543985 + (0.4965155 + 0.0145206 * y) * y) / (3.4175940 + (4.1616724 + y) * y);
    if (x <= 0.0) {
        ratio = 0.5 / sqrt(max(1.0 - x * x, 1e-7)) - ratio;
    }
    return cross(a, b) * ratio;
}

fn areaCorners() -> array<vec3f, 4> {
    let c = frame.area.xyz;
    let w = frame.areaWidth.xyz;
    let h = frame.areaHeight.xyz;
    return array<vec3f, 4>(c + w - h, c - w - h, c - w + h, c + w + h);
}

fn ltcEvaluate(n: vec3f, v: vec3f, p: vec3f, inverse: mat3x3f) -> f32 {
    let corners = areaCorners();
    let lightNormal = cross(corners[1] - corners[0], corners[3] - corners[0]);
    if (dot(p - corners[0], lightNormal) < 0.0) {
        return 0.0;
    }
    // Seen straight on, the view gives no tangent; the lobe is then round, so any will do.
    var t1 = v - n * dot(v, n);
    if (dot(t1, t1) < 1e-12) {
        t1 = select(vec3f(1.0, 0.0, 0.0), vec3f(0.0, 1.0, 0.0), abs(n.x) > 0.9);
        t1 = t1 - n * dot(t1, n);
    }
    t1 = normalize(t1);
    let t2 = -cross(n, t1);
    let m = inverse * transpose(mat3x3f(t1, t2, n));
    let c0 = normalize(m * (corners[0] - p));
    let c1 = normalize(m * (corners[1] - p));
    let c2 = normalize(m * (corners[2] - p));
    let c3 = normalize(m * (corners[3] - p));
    let f = edgeFormFactor(c0, c1) + edgeFormFactor(c1, c2) + edgeFormFactor(c2, c3)
        + edgeFormFactor(c3, c0);
    let l = length(f);
    return max((l * l + f.z) / (l + 1.0), 0.0);
}

// ---- Shading -----------------------------------------------------------------------------------

fn shade(m: Material, p: vec3f, n: vec3f, v: vec3f, clearcoatNormal: vec3f) -> Reflected {
    var out: Reflected;
    out.directDiffuse = vec3f(0.0);
    out.directSpecular = vec3f(0.0);
    out.indirectDiffuse = vec3f(0.0);
    out.indirectSpecular = vec3f(0.0);
    out.clearcoatSpecular = vec3f(0.0);

    let nv = saturate(dot(n, v));
    let split = dfg(m.roughness, nv);
    let compensation = 1.0 + m.specularColorBlended * (1.0 / (split.x + split.y) - 1.0);
    let ccNv = saturate(dot(clearcoatNormal, v));

    // Key light.
    let l = frame.key.xyz;
    let h = normalize(l + v);
    let e = saturate(dot(n, l)) * frame.key.w;
    out.directSpecular = e * specularLobe(m, n, v, l) * compensation;
    out.directDiffuse = e * m.diffuseContribution * RECIPROCAL_PI
        * (1.0 - fresnel(m.specularColor, m.specularF90, saturate(dot(v, h))));
    if (m.clearcoat > 0.0) {
        let ce = saturate(dot(clearcoatNormal, l)) * frame.key.w;
        out.clearcoatSpecular += ce * specularIsotropic(vec3f(0.04), 1.0, m.clearcoatRoughness,
                                                        clearcoatNormal, v, l);
    }

    // The screen's rectangle.
    if (frame.areaColor.w > 0.0) {
        let uv = ltcCoordinates(m.roughness, nv);
        let amplitude = textureSampleLevel(ltcAmplitude, linearSampler, uv, 0.0);
        let f = m.specularColorBlended * amplitude.x + (m.specularF90 - m.specularColorBlended) * amplitude.y;
        let colour = frame.areaColor.rgb;
        out.directSpecular += colour * f * ltcEvaluate(n, v, p, ltcInverse(uv));
        let identity = mat3x3f(vec3f(1.0, 0.0, 0.0), vec3f(0.0, 1.0, 0.0), vec3f(0.0, 0.0, 1.0));
        out.directDiffuse += colour * m.diffuseContribution * ltcEvaluate(n, v, p, identity);
        if (m.clearcoat > 0.0) {
            let ccUv = ltcCoordinates(m.clearcoatRoughness, ccNv);
            let ccAmplitude = textureSampleLevel(ltcAmplitude, linearSampler, ccUv, 0.0);
            out.clearcoatSpecular += colour * (0.04 * ccAmplitude.x + 0.96 * ccAmplitude.y)
                * ltcEvaluate(clearcoatNormal, v, p, ltcInverse(ccUv));
        }
    }

    // The studio.
    var light: vec3f;
    if (m.anisotropy > 0.0) {
        light = anisotropicRadiance(m, n, v);
    } else {
        light = radiance(n, v, m.roughness);
    }
    let ambient = irradiance(n);
    let dielectric = multipleScattering(m.specularColor, m.specularF90, split);
    let metallic = multipleScattering(m.diffuseColor, m.specularF90, split);
    let single = mix(dielectric.single, metallic.single, m.metalness);
    let multiple = mix(dielectric.multiple, metallic.multiple, m.metalness);
    out.indirectSpecular = light * single + multiple * ambient * RECIPROCAL_PI;
    out.indirectDiffuse = m.diffuseContribution * (1.0 - dielectric.single - dielectric.multiple)
        * ambient * RECIPROCAL_PI;
    if (m.clearcoat > 0.0) {
        let ccSplit = dfg(m.clearcoatRoughness, ccNv);
        out.clearcoatSpecular += radiance(clearcoatNormal, v, m.clearcoatRoughness)
            * (0.04 * ccSplit.x + ccSplit.y);
    }
    return out;
}

fn lit(r: Reflected) -> vec3f {
    return r.directDiffuse + r.directSpecular + r.indirectDiffuse + r.indirectSpecular;
}

fn clearcoatBlend(m: Material, r: Reflected, clearcoatNormal: vec3f, v: vec3f) -> vec3f {
    let nv = saturate(dot(clearcoatNormal, v));
    return lit(r) * (1.0 - m.clearcoat * fresnelScalar(0.04, 1.0, nv)) + r.clearcoatSpecular * m.clearcoat;
}

// ---- Surface frames ----------------------------------------------------------------------------

struct TangentFrame {
    tangent: vec3f,
    bitangent: vec3f,
};

// The cotangent frame from screen-space derivatives of position and uv. Uniform control flow only.
fn tangentFrame(p: vec3f, n: vec3f, uv: vec2f) -> TangentFrame {
    let q0 = dpdx(p);
    let q1 = -dpdy(p);
    let st0 = dpdx(uv);
    let st1 = -dpdy(uv);
    let q1n = cross(q1, n);
    let nq0 = cross(n, q0);
    let t = q1n * st0.x + nq0 * st1.x;
    let b = q1n * st0.y + nq0 * st1.y;
    let det = max(dot(t, t), dot(b, b));
    let scale = select(inverseSqrt(det), 0.0, det == 0.0);
    return TangentFrame(t * scale, b * scale);
}

fn mappedNormal(frameTb: TangentFrame, n: vec3f, texel: vec3f, face: f32) -> vec3f {
    let basis = mat3x3f(frameTb.tangent * face, frameTb.bitangent * face, n);
    return normalize(basis * (texel * 2.0 - 1.0));
}

fn facingNormal(in: Varyings, front: bool) -> vec3f {
    let n = normalize(in.normal);
    return select(-n, n, front);
}

fn viewDirection(in: Varyings) -> vec3f {
    return normalize(frame.camera.xyz - in.world);
}

fn output(colour: vec3f) -> vec4f {
    return vec4f(clampLight(colour), 1.0);
}

// ---- Rim, hub, tab -----------------------------------------------------------------------------

@fragment
fn fragmentStandard(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let n = facingNormal(in, front);
    let geometric = geometricRoughness(n);
    let v = viewDirection(in);
    let m = createMaterial(part.color.rgb, part.extra.z, surfaceRoughness(part.color.a, geometric),
                           1.5, 1.0, vec3f(1.0));
    return output(lit(shade(m, in.world, n, v, n)));
}

// ---- Clamp: a clearcoat over its picture -------------------------------------------------------

@fragment
fn fragmentClamp(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let n = facingNormal(in, front);
    let geometric = geometricRoughness(n);
    let picture = textureSample(clampMap, linearSampler, in.uv).rgb;
    let v = viewDirection(in);
    var m = createMaterial(part.color.rgb * picture, 0.0, surfaceRoughness(part.color.a, geometric),
                           1.5, 1.0, vec3f(1.0));
    m.clearcoat = 1.0;
    m.clearcoatRoughness = surfaceRoughness(0.03, geometric);
    return output(clearcoatBlend(m, shade(m, in.world, n, v, n), n, v));
}

// ---- Disc and mirror: brushed metal with a diffraction rainbow ---------------------------------

fn spectrumBump(x: f32, a: vec3f, b: vec3f, c: vec3f) -> vec3f {
    let y = a * (x - b);
    return clamp(1.0 - y * y - c, vec3f(0.0), vec3f(1.0));
}

fn spectrum(wavelength: f32) -> vec3f {
    let x = clamp((wavelength - 400.0) / 300.0, 0.0, 1.0);
    return spectrumBump(x, vec3f(3.54585104, 2.93225262, 2.41593945),
                        vec3f(0.69549072, 0.49228336, 0.27699880),
                        vec3f(0.02312639, 0.15225084, 0.52607955))
        + spectrumBump(x, vec3f(3.90307140, 3.21182957, 3.96587128),
                       vec3f(0.11748627, 0.86755042, 0.66077860),
                       vec3f(0.84897130, 0.88445281, 0.73949448));
}

@fragment
fn fragmentDisc(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let n = facingNormal(in, front);
    let geometric = geometricRoughness(n);
    let v = viewDirection(in);

    let axis = normalize(part.model[2].xyz);
    let discNormal = select(-axis, axis, front);
    let fromOrigin = in.world - part.model[3].xyz;
    let inPlane = fromOrigin - discNormal * dot(fromOrigin, discNormal);
    let radial = inPlane / max(length(inPlane), 1e-6);
    let tangent = cross(discNormal, radial);

    var m = createMaterial(part.color.rgb, 1.0, surfaceRoughness(part.color.a, geometric), 1.5, 1.0,
                           vec3f(1.0));
    setAnisotropy(&m, part.extra.w, radial, tangent);
    let colour = lit(shade(m, in.world, n, v, n));

    // Three short line lights in front of the camera, seen in the grooves.
    let toWorld = transpose(mat3x3f(frame.view[0].xyz, frame.view[1].xyz, frame.view[2].xyz));
    var glint = 0.0;
    var rainbow = vec3f(0.0);
    for (var light = 0; light < 3; light++) {
        let offset = toWorld * DIFFRACTION_OFFSETS[light];
        let extent = toWorld * DIFFRACTION_EXTENTS[light];
        for (var segment = 0; segment < 7; segment++) {
            let t = f32(segment) / 3.0 - 1.0;
            let l = normalize(frame.camera.xyz + offset + extent * t - in.world);
            let s = l + v;
            let rho = abs(dot(s, radial));
            let across = dot(s, tangent);
            let weight = exp(-200.0 * across * across) * saturate(dot(discNormal, l))
                * DIFFRACTION_INTENSITIES[light] / 7.0;
            if (weight < 1e-5) {
                continue;
            }
            glint += weight * exp(-60.0 * rho * rho);
            rainbow += weight * (spectrum(1600.0 * rho) + 0.35 * spectrum(800.0 * rho)
                                 + 0.12 * spectrum(533.3 * rho));
        }
    }
    let sparkle = (DIFFRACTION_STRENGTH * rainbow + DIFFRACTION_GLINT * glint)
        * mix(vec3f(1.0), part.color.rgb, 0.25);
    return output(colour + sparkle);
}

// ---- Shutter: ink over brushed metal -----------------------------------------------------------

@fragment
fn fragmentShutter(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let n = facingNormal(in, front);
    let geometric = geometricRoughness(n);
    let tb = tangentFrame(in.world, n, in.uv);
    let layer = i32(part.extra.y + 0.5);
    let ink = textureSample(shutterInk, linearSampler, in.uv, layer);
    let surface = textureSample(shutterSurface, linearSampler, in.uv, layer);
    let normalTexel = textureSample(shutterNormal, linearSampler, in.uv, layer).xyz;
    let face = select(-1.0, 1.0, front);
    let mapped = mappedNormal(tb, n, normalTexel, face);
    let v = viewDirection(in);

    var m = createMaterial(mix(part.color.rgb, ink.rgb, ink.a), 1.0 - ink.a,
                           surfaceRoughness(part.color.a * surface.g, geometric), 1.5, 1.0, vec3f(1.0));
    setAnisotropy(&m, part.extra.w, unit(tb.bitangent * face), unit(-tb.tangent * face));
    return output(lit(shade(m, in.world, mapped, v, mapped)));
}

// ---- Printed label -----------------------------------------------------------------------------

@fragment
fn fragmentPrint(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let n = facingNormal(in, front);
    let geometric = geometricRoughness(n);
    let tb = tangentFrame(in.world, n, in.uv);
    let layer = i32(part.extra.y + 0.5);
    let texel = textureSample(printColor, linearSampler, in.uv, layer);
    let surface = textureSample(printSurface, linearSampler, in.uv, layer);
    let normalTexel = textureSample(printNormal, linearSampler, in.uv, layer).xyz;

    // The shutter window shows the disc, not the label.
    let bounds = part.bounds;
    if (all(in.uv > bounds.xy) && all(in.uv < bounds.zw)) {
        discard;
    }
    if (texel.a < 0.02) {
        discard;
    }
    let mapped = mappedNormal(tb, n, normalTexel, select(-1.0, 1.0, front));
    let v = viewDirection(in);
    let m = createMaterial(texel.rgb, surface.b, surfaceRoughness(surface.g, geometric), 1.5, 1.0,
                           vec3f(1.0));
    let colour = clampLight(lit(shade(m, in.world, mapped, v, mapped)));
    return vec4f(colour * texel.a, texel.a);
}

// ---- Shell: refraction, absorption, smudges and ribs -------------------------------------------

struct ShellSurface {
    normal: vec3f,     // with the ribs
    roughness: f32,    // before the surface roughness
    interior: f32,
    outer: f32,
    flatness: f32,
    back: f32,
};

// The shell's own terms, in the mesh's units. Uses derivatives and an implicit-level sample:
// uniform control flow only.
fn shellSurface(in: Varyings, part: Instance, n: vec3f) -> ShellSurface {
    let o = in.object;
    let flatness = smoothstep(0.85, 0.95, abs(in.objectNormal.z));
    let mm = vec2f(36.0 + 36.0 * o.x, 34.0 - 36.0 * o.y);
    let inRibs = mm.x >= 46.0 && mm.x <= 70.0 && mm.y >= 45.0 && mm.y <= 63.5;
    let ribs = select(0.0, 1.0, inRibs) * flatness;
    let fade = 1.0 - smoothstep(0.12, 0.3, fwidth(mm.x));
    let smudgeUv = vec2f(o.x, o.y / 0.944) * 0.5 + 0.5 + part.surface.zw;
    let smudge = textureSample(smudgeMap, repeatSampler, smudgeUv).r * flatness;

    var out: ShellSurface;
    let axisX = normalize(part.model[0].xyz);
    out.normal = normalize(n + axisX * sin(2.0 * PI * mm.x / 0.8) * 0.4 * ribs * fade);
    // Ribs finer than a pixel blur into roughness.
    let blur = 1.0 - fade;
    let r = max(part.color.a, ribs * blur * 0.18);
    out.roughness = mix(r, max(r, 0.42), smudge);
    let plate = step(0.058, abs(o.z)) * flatness;
    let wall = smoothstep(0.955, 0.985, max(abs(o.x), abs(o.y) / 0.944));
    out.interior = 1.0 - max(plate, wall);
    out.outer = wall;
    out.flatness = flatness;
    out.back = part.back.a * (1.0 - smoothstep(-0.004, 0.004, o.z));
    return out;
}

fn transmissionTexel(uv: vec2f, level: f32) -> vec3f {
    return textureSampleLevel(transmissionMap, linearSampler, uv, level).rgb;
}

// Cubic B-spline filtering from four bilinear taps.
fn bicubic(uv: vec2f, level: f32) -> vec3f {
    let size = vec2f(textureDimensions(transmissionMap, i32(level)));
    let p = uv * size - 0.5;
    let i = floor(p);
    let f = p - i;
    let w0 = (1.0 / 6.0) * (f * (f * (-f + 3.0) - 3.0) + 1.0);
    let w1 = (1.0 / 6.0) * (f * f * (3.0 * f - 6.0) + 4.0);
    let w2 = (1.0 / 6.0) * (f * (f * (-3.0 * f + 3.0) + 3.0) + 1.0);
    let w3 = (1.0 / 6.0) * (f * f * f);
    let g0 = w0 + w1;
    let g1 = w2 + w3;
    let h0 = (i - 1.0 + w1 / g0 + 0.5) / size;
    let h1 = (i + 1.0 + w3 / g1 + 0.5) / size;
    return g0.y * (g0.x * transmissionTexel(vec2f(h0.x, h0.y), level)
                   + g1.x * transmissionTexel(vec2f(h1.x, h0.y), level))
        + g1.y * (g0.x * transmissionTexel(vec2f(h0.x, h1.y), level)
                  + g1.x * transmissionTexel(vec2f(h1.x, h1.y), level));
}

fn beerLambert(pathLength: f32, colour: vec3f, distance: f32) -> vec3f {
    let coefficient = -log(max(colour, vec3f(1e-4))) / max(distance, 1e-6);
    return exp(-coefficient * pathLength);
}

@fragment
fn fragmentShell(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let facing = facingNormal(in, front);
    let geometric = geometricRoughness(facing);
    let shell = shellSurface(in, part, facing);
    let n = shell.normal;
    let v = viewDirection(in);
    let nv = abs(dot(v, n));
    let roughness = surfaceRoughness(shell.roughness, geometric);
    let ior = 1.5;
    let m = createMaterial(part.color.rgb, 0.0, roughness, ior, part.surface.x, vec3f(1.0));
    let r = shade(m, in.world, n, v, n);

    let live = textureSampleLevel(liveColour, linearSampler, vec2f(0.5), 0.0).rgb;
    let modelScale = vec3f(length(part.model[0].xyz), length(part.model[1].xyz),
                           length(part.model[2].xyz));
    let path = min(1.0 / max(nv, 0.3), 3.0) + shell.outer * part.shell.y * (1.0 - shell.flatness);
    let attenuationColour = mix(mix(part.attenuation.rgb, live, part.emissive.a), part.back.rgb,
                                shell.back);
    let attenuationDistance = part.attenuation.a * part.surface.y * modelScale.z / path;
    let side = (1.0 - smoothstep(0.3, 0.7, abs(in.objectNormal.z))) * shell.outer;
    let rim = pow2(pow2(1.0 - nv)) * shell.outer;
    let emissive = part.emissive.rgb + mix(part.edge.rgb, live, part.emissive.a * part.extra.x)
        * (side * part.edge.a + rim * part.shell.x) * (1.0 - shell.back);

    // What lies behind, bent by the shell and blurred by its roughness.
    let ray = refract(-v, n, 1.0 / ior) * part.surface.y * modelScale;
    let projected = frame.viewProjection * vec4f(in.world + ray, 1.0);
    let uv = vec2f(projected.x / projected.w * 0.5 + 0.5, 0.5 - projected.y / projected.w * 0.5);
    let levels = f32(textureNumLevels(transmissionMap));
    let width = f32(textureDimensions(transmissionMap, 0).x);
    let lod = min(log2(width) * roughness * clamp(2.0 * ior - 2.0, 0.0, 1.0), levels - 1.0);
    let lower = floor(lod);
    let upper = min(ceil(lod), levels - 1.0);
    let behind = mix(bicubic(uv, lower), bicubic(uv, upper), lod - lower);
    let split = dfg(roughness, saturate(dot(n, v)));
    let environmentBrdf = m.specularColor * split.x + m.specularF90 * split.y;
    let transmitted = (1.0 - environmentBrdf) * m.diffuseContribution
        * beerLambert(length(ray), attenuationColour, attenuationDistance) * behind;

    let diffuse = mix(r.directDiffuse + r.indirectDiffuse, transmitted, part.shell.w);
    let specular = (r.directSpecular + r.indirectSpecular) * (1.0 - 0.75 * shell.interior);
    let scatter = attenuationColour * irradiance(n) * RECIPROCAL_PI * part.shell.z;
    return output(diffuse + specular + emissive + scatter);
}

// ---- Glint: the shell's sharp top coat, added over it ------------------------------------------

@fragment
fn fragmentGlint(in: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
    let part = instances[in.instance];
    let facing = facingNormal(in, front);
    let geometric = geometricRoughness(facing);
    let shell = shellSurface(in, part, facing);
    let v = viewDirection(in);
    let m = createMaterial(vec3f(0.0), 0.0, surfaceRoughness(0.03, geometric), 1.585, 0.22, vec3f(1.0));
    let r = shade(m, in.world, shell.normal, v, shell.normal);
    return output((r.directSpecular + r.indirectSpecular) * (1.0 - 0.75 * shell.interior));
}
