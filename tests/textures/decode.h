// Independent readers for the tests: libpng's own reading path (with the chunk facts the
// assets promise) and libturbojpeg's decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace texture_tests {

struct Decoded {
    int width = 0;
    int height = 0;
    int channels = 0;  // 3 or 4
    int bit_depth = 0;
    bool srgb_chunk = false;
    bool time_chunk = false;
    int text_chunks = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }
};

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path);
std::optional<Decoded> decode_png(const std::vector<std::uint8_t>& bytes);
std::optional<Decoded> decode_jpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace texture_tests
