// The LTC fit on a 4 × 4 table (the committed 64 × 64 one is checked in luts_asset_test.cpp).
#include <luts/ltc_fit.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <half.h>
#include <luts.h>
#include <luts/lobe_integrals.h>
#include <luts/luts_file.h>

#include "lobe_quadrature.h"

namespace luts {
namespace {

class SmallFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table_ = new LtcTable(fit_ltc_table(4, 3)); }
    static void TearDownTestSuite() { delete table_; }
    static LtcTable* table_;
};

LtcTable* SmallFit::table_ = nullptr;

TEST_F(SmallFit, DoesNotDependOnTheThreadCount) {
    const LtcTable alone = fit_ltc_table(4, 1);
    ASSERT_EQ(alone.texels.size(), table_->texels.size());
    for (std::size_t k = 0; k < alone.texels.size(); ++k) {
        EXPECT_EQ(alone.texels[k].entries, table_->texels[k].entries) << k;
        EXPECT_EQ(alone.texels[k].total, table_->texels[k].total) << k;
    }
}

// The reported error is the distance an independent integral finds, and it is small away from
// the grazing row, where a cosine can't follow a lobe cut by the horizon. (The brute-force grid
// resolves neither the smoothest lobes nor the grazing ones; those only report a small error.)
TEST_F(SmallFit, ReportsItsErrorAndFitsTheLobe) {
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            const LtcTexel& t = table_->texels[j * 4 + i];
            EXPECT_LT(t.error, 0.3) << i << ", " << j;
            if (i == 0) {
                continue;
            }
            const double x = j / 3.0;
            const lighting_test::LobeComparison c =
                lighting_test::compare_lobe(i / 3.0, 1.0 - x * x, t.entries, 512);
            EXPECT_NEAR(t.error, c.distance, 0.01 + 0.05 * c.distance) << i << ", " << j;
            EXPECT_NEAR(t.total, c.total, 3e-3) << i << ", " << j;
        }
    }
    // Head on, a smooth lobe is a cosine squeezed in x and y alike: (a, b, c, d) = (1, 0, 0, d).
    const LtcTexel& head_on = table_->texels[0];
    EXPECT_DOUBLE_EQ(head_on.entries[0], 1.0);
    EXPECT_NEAR(head_on.entries[1], 0.0, 1e-12);
    EXPECT_NEAR(head_on.entries[2], 0.0, 1e-12);
    EXPECT_GT(head_on.entries[3], 0.0);
}

// Rounding scale and bias apart must never lift the albedo above 1.
TEST(EncodeLookupTables, KeepsTheAlbedoAtMostOne) {
    std::vector<float> dfg(16 * 16 * 2, 0.0f);
    dfg[0] = 0.9998f;  // rounds up to 1.0 on its own (the halves below are 2^-11 apart)
    dfg[1] = 0.0002f;
    LtcTable ltc;
    ltc.size = 64;
    ltc.texels.resize(64 * 64);
    const std::vector<std::uint8_t> bytes = encode_lookup_tables(dfg, ltc);
    ASSERT_EQ(bytes.size(), 66560u);
    const auto half_at = [&](std::size_t k) {
        return quorvanel::half_to_float(
            static_cast<std::uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
    };
    EXPECT_LE(half_at(0) + half_at(1), 1.0f);
    EXPECT_GT(half_at(0) + half_at(1), 0.999f);
}

}  // namespace
}  // namespace luts
