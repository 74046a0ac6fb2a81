// The committed "data/luts.bin": the invariants the part shaders rely on, checked against
// closed forms and brute-force integrals rather than the tool's own sampling.
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <half.h>
#include <luts.h>
#include <luts/ggx.h>

#include "lobe_quadrature.h"

namespace {

using quorvanel::DFG_TABLE;
using quorvanel::half_to_float;
using quorvanel::LTC_AMPLITUDE_TABLE;
using quorvanel::LTC_MATRIX_TABLE;

std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LutsAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = new std::vector<std::uint8_t>(read_file(LIGHTING_ASSETS_DIR "/data/luts.bin"));
        ASSERT_EQ(bytes_->size(), 66560u);
        tables_ = new quorvanel::LookupTables(quorvanel::read_lookup_tables(*bytes_));
    }
    static void TearDownTestSuite() {
        delete tables_;
        delete bytes_;
    }

    // Texel (i, j) of a table: i along a row (roughness), j down the rows.
    static std::array<double, 4> texel(const quorvanel::LookupTableLayout& layout, int i, int j) {
        std::array<double, 4> out{};
        const auto values = tables_->table(layout);
        for (std::uint32_t c = 0; c < layout.channels; ++c) {
            out[c] = half_to_float(
                values[(static_cast<std::size_t>(j) * layout.size + i) * layout.channels + c]);
        }
        return out;
    }
    static double dfg_albedo(int i, int j) {
        const auto t = texel(DFG_TABLE, i, j);
        return t[0] + t[1];
    }

    static std::vector<std::uint8_t>* bytes_;
    static quorvanel::LookupTables* tables_;
};

std::vector<std::uint8_t>* LutsAsset::bytes_ = nullptr;
quorvanel::LookupTables* LutsAsset::tables_ = nullptr;

// At α = 1 the GGX distribution is 1/π everywhere, so the albedo has a closed form:
// E(n·v) = ∫ μ/(μ + n·v) dμ over 0 … 1 = 1 - n·v·ln((1 + n·v)/n·v).
double albedo_at_roughness_1(double nv) {
    nv = std::max(nv, luts::NV_MIN);
    return 1.0 - nv * std::log((1.0 + nv) / nv);
}

// Simpson's rule of the Fresnel part at α = 1, n·v = 1: v·h = cos(θ/2) = sqrt((1 + μ)/2).
double fresnel_at_roughness_1_normal() {
    const int n = 2000;
    double sum = 0.0;
    for (int k = 0; k <= n; ++k) {
        const double mu = static_cast<double>(k) / n;
        const double f = mu / (1.0 + mu) * std::pow(1.0 - std::sqrt((1.0 + mu) / 2.0), 5.0);
        sum += f * (k == 0 || k == n ? 1.0 : k % 2 ? 4.0 : 2.0);
    }
    return sum / (3.0 * n);
}

TEST_F(LutsAsset, EveryValueIsFiniteAndAHalfFloat) {
    for (const std::uint16_t v : tables_->values) {
        ASSERT_LT(v & 0x7c00, 0x7c00) << "infinity or NaN";
    }
}

TEST_F(LutsAsset, DfgIsAnAlbedoSplitInTwo) {
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i) {
            const auto t = texel(DFG_TABLE, i, j);
            EXPECT_GE(t[0], 0.0);
            EXPECT_GE(t[1], 0.0);
            EXPECT_LE(t[0] + t[1], 1.0) << i << ", " << j;
            EXPECT_GT(t[0] + t[1], 0.0) << i << ", " << j;  // the shaders divide by it
        }
    }
    // Smooth and seen head on: everything is reflected, nothing at grazing Fresnel.
    const auto smooth = texel(DFG_TABLE, 0, 15);
    EXPECT_NEAR(smooth[0], 1.0, 1e-3);
    EXPECT_NEAR(smooth[1], 0.0, 1e-4);
    // Rough: the closed form down the last column (roughness runs along the rows, n·v down).
    for (int j = 0; j < 16; ++j) {
        EXPECT_NEAR(dfg_albedo(15, j), albedo_at_roughness_1(j / 15.0), 2e-3) << j;
    }
    EXPECT_NEAR(texel(DFG_TABLE, 15, 15)[1], fresnel_at_roughness_1_normal(), 2e-4);
}

TEST_F(LutsAsset, LtcAmplitudeIsTheLobesAlbedoAndItsFresnelPart) {
    for (int j = 0; j < 64; ++j) {
        for (int i = 0; i < 64; ++i) {
            const auto a = texel(LTC_AMPLITUDE_TABLE, i, j);
            EXPECT_LE(a[0], 1.0);
            EXPECT_GE(a[1], 0.0);
            EXPECT_LE(a[1], a[0]);
            EXPECT_EQ(a[2], 0.0);
            EXPECT_EQ(a[3], 0.0);
        }
        // Rows step sqrt(1 - n·v) = j/63.
        const double x = j / 63.0;
        EXPECT_NEAR(texel(LTC_AMPLITUDE_TABLE, 63, j)[0], albedo_at_roughness_1(1.0 - x * x), 2e-3)
            << j;
    }
    // Where both tables have a texel: roughness i/15 = i'/63, and n·v = 1 or 0.
    for (const auto& [dfg_i, ltc_i] : {std::pair{0, 0}, {5, 21}, {10, 42}, {15, 63}}) {
        EXPECT_NEAR(texel(LTC_AMPLITUDE_TABLE, ltc_i, 0)[0], dfg_albedo(dfg_i, 15), 2e-3) << dfg_i;
        EXPECT_NEAR(texel(LTC_AMPLITUDE_TABLE, ltc_i, 63)[0], dfg_albedo(dfg_i, 0), 2e-3) << dfg_i;
        EXPECT_NEAR(texel(LTC_AMPLITUDE_TABLE, ltc_i, 0)[1], texel(DFG_TABLE, dfg_i, 15)[1], 1e-3);
    }
}

// The shaders' reading of a matrix texel must give a distribution close to the normalised lobe:
// a swapped entry or a transposed table would put the lobe elsewhere.
TEST_F(LutsAsset, LtcMatrixRebuildsTheLobe) {
    struct Probe {
        int i, j;
        double bound;  // on ∫|D_ltc - lobe|, 0 … 2
    };
    for (const Probe p : {Probe{63, 0, 0.05}, Probe{21, 20, 0.05}, Probe{32, 40, 0.15},
                          Probe{50, 50, 0.15}, Probe{40, 10, 0.08}, Probe{63, 45, 0.1}}) {
        const double r = p.i / 63.0;
        const double x = p.j / 63.0;
        const auto entries = texel(LTC_MATRIX_TABLE, p.i, p.j);
        const lighting_test::LobeComparison c =
            lighting_test::compare_lobe(r, 1.0 - x * x, entries);
        EXPECT_LT(c.distance, p.bound) << p.i << ", " << p.j;
        EXPECT_NEAR(texel(LTC_AMPLITUDE_TABLE, p.i, p.j)[0], c.total, 3e-3) << p.i << ", " << p.j;
    }
}

}  // namespace
