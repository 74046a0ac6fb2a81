/*
 * Builds the cartridge meshes, bakes them into geometry bytes and a JSON scene description, and
 * checks both by reading them back. make_assets and write_assets both go through assemble.
 * assemble fails a check if scene::Scene::parse rejects the JSON, then runs scene::check_geometry
 * on the parsed geometry against the baked bytes. write_assets uses the default detail and prints
 * a report per mesh and the byte layout before writing the two files.
 */
#include "author.h"

#include <cstdio>

#include <korvanta/diag.h>
#include <korvanta/format.h>

#include "scene/geometry.h"
#include "scene_json.h"

namespace author {

namespace {

// Returns false and prints a message if the file cannot be opened, the write is short or the close
// fails. The close result is checked because buffered data is written out then.
bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        korvanta::print_err(korvanta::format("[scene-author] can't write {}", path));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        korvanta::print_err(korvanta::format("[scene-author] writing {} failed", path));
    }
    return ok;
}

// Bakes the meshes, writes the scene description for them and reads both back with the
// program's own readers, which must accept them.
Assets assemble(const std::vector<NamedMesh>& meshes) {
    Assets assets;
    assets.geometry = bake(meshes);
    assets.scene = scene_json(assets.geometry.geometry);
    auto parsed = scene::Scene::parse(
        {reinterpret_cast<const std::uint8_t*>(assets.scene.data()), assets.scene.size()});
    KORVANTA_CHECK(parsed.ok(), "the authored scene doesn't read back");
    scene::check_geometry(parsed->geometry, assets.geometry.bytes);
    return assets;
}

}  // namespace

Assets make_assets(const Detail& detail) {
    return assemble(build_cartridge(detail));
}

bool write_assets(const std::string& dir) {
    std::vector<NamedMesh> meshes = build_cartridge();
    for (const NamedMesh& m : meshes) {
        korvanta::print_out(describe(report(m.name, m.mesh)));
    }
    Assets assets = assemble(meshes);
    korvanta::print_out(korvanta::format("geometry.bin: {} bytes, indices from byte {}",
                                         assets.geometry.bytes.size(),
                                         assets.geometry.geometry.index_bytes_offset));
    // With && the scene description is written only if geometry.bin was written.
    return write_file(dir + "/geometry.bin", assets.geometry.bytes.data(),
                      assets.geometry.bytes.size()) &&
           write_file(dir + "/scene.json", assets.scene.data(), assets.scene.size());
}

}  // namespace author
