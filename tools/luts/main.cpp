// make-luts [--threads N] OUT
// Computes the split-sum table and fits the LTC tables, writes them as "data/luts.bin" and
// reports the fit's error. The output is the same for every thread count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <korvanta/format.h>

#include <luts.h>
#include <luts/lobe_integrals.h>
#include <luts/ltc_fit.h>
#include <luts/luts_file.h>

namespace {

// Every malformed command line ends here; main returns this 2 as its exit status.
int usage() {
    std::fprintf(stderr, "usage: make-luts [--threads N] OUT\n");
    return 2;
}

// Expects at least one texel. The worst texel is the first one with the largest error, because the
// comparison is strict.
void report(const std::vector<float>& dfg, const luts::LtcTable& ltc) {
    using korvanta::format;
    double sum = 0.0;
    const luts::LtcTexel* worst = &ltc.texels[0];
    int evaluations = 0;
    for (const luts::LtcTexel& texel : ltc.texels) {
        sum += texel.error;
        evaluations += texel.evaluations;
        if (texel.error > worst->error) {
            worst = &texel;
        }
    }
    // Texel index j·size + i, so `at % size` is the roughness column and `at / size` the n·v row.
    const auto at = static_cast<int>(worst - ltc.texels.data());
    // The grazing row (n·v at its floor) is where a cosine fits the lobe worst; the rest apart.
    double inner_sum = 0.0;
    double inner_max = 0.0;
    // The first size·(size − 1) texels are rows 0 … size − 2; for size 64 that is 4032 texels,
    // leaving out the last row, where ltc_nv is 0.
    for (int k = 0; k < ltc.size * (ltc.size - 1); ++k) {
        inner_sum += ltc.texels[k].error;
        inner_max = std::max(inner_max, ltc.texels[k].error);
    }
    std::printf("%s\n", format("ltc fit: L1 lobe error mean {:.4}, max {:.4} at roughness {:.3}, "
                               "n.v {:.3}; {} objective evaluations",
                               sum / ltc.texels.size(), worst->error,
                               luts::table_roughness(at % ltc.size, ltc.size),
                               luts::ltc_nv(at / ltc.size, ltc.size), evaluations)
                            .c_str());
    std::vector<double> errors;
    for (const luts::LtcTexel& texel : ltc.texels) {
        errors.push_back(texel.error);
    }
    // After sorting, index size/2 is the median and size·9/10 the 90th percentile; for 4096 texels
    // those are indices 2048 and 3686.
    std::sort(errors.begin(), errors.end());
    std::printf("%s\n", format("  without the grazing row: mean {:.4}, max {:.4}; all texels: "
                               "median {:.4}, 90th percentile {:.4}",
                               inner_sum / (ltc.size * (ltc.size - 1)), inner_max,
                               errors[errors.size() / 2], errors[errors.size() * 9 / 10])
                            .c_str());
    // The error per roughness column, from smooth to rough.
    for (int i = 0; i < ltc.size; i += 9) {
        // Columns step by 9: for size 64 they are 0, 9, …, 63, eight columns covering roughness 0
        // to 1.
        double column = 0.0;
        double column_max = 0.0;
        for (int j = 0; j < ltc.size; ++j) {
            const double e = ltc.texels[j * ltc.size + i].error;
            column += e;
            column_max = std::max(column_max, e);
        }
        std::printf("%s\n",
                    format("  roughness {:.3}: mean {:.4}, max {:.4}",
                           luts::table_roughness(i, ltc.size), column / ltc.size, column_max)
                        .c_str());
    }
    // The split-sum table stores two floats per texel, row j of n·v and column i of roughness.
    // With 16 texels per side, index 7 is 7/15 ≈ 0.4667, which matches the label.
    const int last = static_cast<int>(quorvanel::DFG_TABLE.size) - 1;
    auto dfg_at = [&](int i, int j) {
        return format("({:.4}, {:.4})", dfg[(j * (last + 1) + i) * 2],
                      dfg[(j * (last + 1) + i) * 2 + 1]);
    };
    std::printf("%s\n", format("dfg at r 0, n.v 1: {}; r 1, n.v 1: {}; r 0.4667, n.v 0.4667: {}",
                               dfg_at(0, last), dfg_at(last, last), dfg_at(7, 7))
                            .c_str());
    // Texel 0 is column 0 and row 0: roughness 0 and ltc_nv = 1.
    const luts::LtcTexel& smooth = ltc.texels[0];
    std::printf("%s\n", format("ltc at r 0, n.v 1: matrix ({:.4}, {:.4}, {:.4}, {:.4}), amplitude "
                               "({:.4}, {:.4})",
                               smooth.entries[0], smooth.entries[1], smooth.entries[2],
                               smooth.entries[3], smooth.total, smooth.fresnel)
                            .c_str());
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 0;
    std::string out_path;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        // `--threads` consumes the next argument. As the last argument it fails the test and,
        // since it starts with "-", falls through to the usage error.
        if (arg == "--threads" && k + 1 < argc) {
            const std::string value = argv[++k];
            // Only digits, at most four of them, so `stoul` cannot throw or overflow; 0 means all
            // cores.
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 4) {
                return usage();
            }
            threads = static_cast<unsigned>(std::stoul(value));
        } else if (!arg.starts_with("-") && out_path.empty()) {
            out_path = arg;
        } else {
            return usage();
        }
    }
    if (out_path.empty()) {
        return usage();
    }
    // The timing covers the table computation and encoding, not the report or the file write.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> dfg = luts::dfg_table(static_cast<int>(quorvanel::DFG_TABLE.size));
    const luts::LtcTable ltc =
        luts::fit_ltc_table(static_cast<int>(quorvanel::LTC_MATRIX_TABLE.size), threads);
    // Encoding comes before reporting and writing, so values that cannot be encoded stop the run
    // before any file is written.
    const std::vector<std::uint8_t> bytes = luts::encode_lookup_tables(dfg, ltc);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report(dfg, ltc);
    std::fprintf(stderr, "make-luts: %.1f s\n", seconds);

    // A failed open leaves the stream failed and the write does nothing, so the single check below
    // covers both the open and the write.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make-luts: can't write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
