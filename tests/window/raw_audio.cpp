// raw_audio COMMAND FILE [FROM [TO]]: looks at the 32-bit float samples that SDL's disk audio
// driver wrote. FROM and TO are byte offsets (TO defaults to the end of the file).
//   size FILE             prints the file's size in bytes (0 when it doesn't exist)
//   sound FILE FROM TO    passes when the range holds sound: finite, within +-1, not silent
//   silent FILE FROM TO   passes when every sample of the range is 0
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "raw_audio: COMMAND FILE [FROM [TO]]\n");
        return 2;
    }
    const std::string cmd = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<char> bytes;
    if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (cmd == "size") {
        std::printf("%zu\n", bytes.size());
        return 0;
    }
    std::size_t from = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    std::size_t to = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : bytes.size();
    to = std::min(to, bytes.size()) / 4 * 4;
    from = std::min(from / 4 * 4, to);
    std::size_t non_finite = 0, beyond = 0, nonzero = 0;
    float peak = 0;
    for (std::size_t at = from; at < to; at += 4) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        if (!std::isfinite(v)) {
            ++non_finite;
            continue;
        }
        peak = std::max(peak, std::fabs(v));
        beyond += std::fabs(v) > 1.0f;
        nonzero += v != 0.0f;
    }
    std::printf("%zu samples, peak %g, %zu not finite, %zu beyond 1, %zu not zero\n",
                (to - from) / 4, peak, non_finite, beyond, nonzero);
    if (cmd == "sound") {
        return non_finite == 0 && beyond == 0 && peak > 0.01f ? 0 : 1;
    }
    if (cmd == "silent") {
        return non_finite == 0 && nonzero == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "raw_audio: bad command\n");
    return 2;
}
