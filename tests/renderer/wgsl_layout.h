// Host-shareable struct layouts read from WGSL text by the language's alignment rules, so that
// host records can be checked against the declarations they feed rather than a second table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanel::gpu::testing {

// A struct member's byte offset from the struct start and its own size, without the padding after
// it.
struct WgslMember {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Alignment and size under WGSL's host-shareable rules; a struct's size is its end rounded up to
// its alignment.
struct WgslType {
    std::uint32_t align = 0;
    std::uint32_t size = 0;
    std::vector<WgslMember> members;  // structs only
};

// The constructor strips line comments and indexes struct bodies by name; type() resolves names
// recursively through arrays and struct members, and the other queries search the stripped text.
class WgslLayouts {
public:
    explicit WgslLayouts(std::string_view source) : text_(strip_comments(source)) {
        // A body runs to the first '}', so it cannot hold a nested brace; when a name is declared
        // twice, the later body replaces the earlier one.
        const std::regex decl(R"(struct\s+(\w+)\s*\{([^}]*)\})");
        for (auto it = std::sregex_iterator(text_.begin(), text_.end(), decl);
             it != std::sregex_iterator(); ++it) {
            bodies_[(*it)[1].str()] = (*it)[2].str();
        }
    }

    // The layout of a named type (scalar, vector, matrix, array or struct), or none.
    std::optional<WgslType> type(const std::string& name) const {
        // Matches the 32-bit float, signed and unsigned spellings only, e.g. vec3f or vec4<u32>.
        static const std::regex vec(R"(vec([234])(?:f|<f32>|i|<i32>|u|<u32>))");
        static const std::regex mat(R"(mat([234])x([234])(?:f|<f32>))");
        static const std::regex arr(R"(array<\s*(\w+)\s*,\s*(\d+)u?\s*>)");
        std::smatch m;
        if (name == "f32" || name == "i32" || name == "u32") {
            return WgslType{4, 4, {}};
        }
        if (std::regex_match(name, m, vec)) {
            const std::uint32_t n = std::stoul(m[1]);
            // vec2 aligns to 8 and vec3 and vec4 to 16, while vec3 stays 12 bytes long, so a
            // following f32 can sit at offset 12.
            return WgslType{n == 2 ? 8u : 16u, 4 * n, {}};
        }
        if (std::regex_match(name, m, mat)) {
            const std::uint32_t cols = std::stoul(m[1]);
            const std::uint32_t rows = std::stoul(m[2]);
            // Each column is a vecR, so the alignment follows the row count and the size is one
            // aligned column per column: mat3x3f gives 3 * 16 = 48 bytes.
            const std::uint32_t align = rows == 2 ? 8u : 16u;
            return WgslType{align, cols * align, {}};
        }
        if (std::regex_match(name, m, arr)) {
            const auto element = type(m[1]);
            if (!element) {
                return std::nullopt;
            }
            // The stride is the element size rounded up to its alignment: array<vec3f, 4> has a
            // stride of 16 and a size of 64. Arrays without a count do not match here.
            const std::uint32_t stride = round_up(element->align, element->size);
            return WgslType{element->align, stride * static_cast<std::uint32_t>(std::stoul(m[2])), {}};
        }
        // Any other name must be a struct parsed from the source; unknown names give none.
        const auto body = bodies_.find(name);
        if (body == bodies_.end()) {
            return std::nullopt;
        }
        WgslType out;
        out.align = 1;
        std::uint32_t end = 0;
        // Only `name: type` pairs are read from the body, with one level of template arguments on
        // the type.
        static const std::regex member(R"((\w+)\s*:\s*(\w+(?:<[^>]*>)?))");
        const std::string& text = body->second;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), member);
             it != std::sregex_iterator(); ++it) {
            const auto t = type((*it)[2].str());
            if (!t) {
                return std::nullopt;
            }
            // Example: f32 ends at 4, a vec3f then starts at 16 and ends at 28, and another f32
            // sits at 28; the struct aligns to 16 and totals 32.
            const std::uint32_t offset = round_up(t->align, end);
            out.members.push_back({(*it)[1].str(), offset, t->size});
            end = offset + t->size;
            out.align = std::max(out.align, t->align);
        }
        out.size = round_up(out.align, end);
        return out;
    }

    // The store type of a module-scope variable: `var<...> name: T;` gives T; for a runtime-sized
    // `array<E>` it gives E.
    std::optional<std::string> variable_type(const std::string& name) const {
        // The name goes into the pattern unescaped, which works for plain identifiers.
        const std::regex decl("var<[^>]*>\\s+" + name + R"(\s*:\s*(\w+(?:<[^>]*>)?)\s*;)");
        std::smatch m;
        if (!std::regex_search(text_, m, decl)) {
            return std::nullopt;
        }
        std::string t = m[1];
        static const std::regex runtime(R"(array<\s*(\w+)\s*>)");
        std::smatch a;
        // Only the single-argument array form is unwrapped; a counted array keeps its full type
        // name.
        if (std::regex_match(t, a, runtime)) {
            t = a[1];
        }
        return t;
    }

    // Every module-scope resource: (group, binding, name).
    struct Resource {
        std::uint32_t group = 0;
        std::uint32_t binding = 0;
        std::string name;
    };
    std::vector<Resource> resources() const {
        std::vector<Resource> out;
        // Matches @group before @binding only, with an optional address space on the var.
        static const std::regex decl(R"(@group\((\d+)\)\s*@binding\((\d+)\)\s*var(?:<[^>]*>)?\s+(\w+))");
        for (auto it = std::sregex_iterator(text_.begin(), text_.end(), decl);
             it != std::sregex_iterator(); ++it) {
            out.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1])),
                           static_cast<std::uint32_t>(std::stoul((*it)[2])), (*it)[3].str()});
        }
        return out;
    }

private:
    // Rounds n up to a multiple of align: round_up(16, 28) is 32. Callers pass an alignment of at
    // least 1.
    static std::uint32_t round_up(std::uint32_t align, std::uint32_t n) {
        return (n + align - 1) / align * align;
    }

    static std::string strip_comments(std::string_view source) {
        std::string out;
        out.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/') {
                while (i < source.size() && source[i] != '\n') {
                    ++i;
                }
            }
            if (i < source.size()) {
                out.push_back(source[i]);
            }
        }
        return out;
    }

    std::string text_;
    std::map<std::string, std::string> bodies_;
};

}  // namespace quorvanel::gpu::testing
